// The quick-setup frame at the top of the setup screen: paste a payload or drop a provisioning
// file on it. Scanned configuration codes arrive through the screen's scanner binding.
import { CheckCircle2, QrCode, XCircle } from 'lucide-react';
import { useId, useState, type DragEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { failureText } from '../../core/bridge/commands';
import { ProvisioningError } from '../provisioning/payload';
import type { QuickSetup } from './useQuickSetup';

export function QuickSetupBlock({ quick }: { quick: QuickSetup }) {
  const { t } = useTranslation();
  const [dragOver, setDragOver] = useState(false);
  const textId = useId();

  function handleDragOver(event: DragEvent<HTMLElement>) {
    event.preventDefault(); // allows the drop
    event.dataTransfer.dropEffect = 'copy';
    setDragOver(true);
  }

  function handleDragLeave(event: DragEvent<HTMLElement>) {
    // Moving between the frame's own children is not leaving it.
    if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setDragOver(false);
  }

  async function handleDrop(event: DragEvent<HTMLElement>) {
    event.preventDefault();
    setDragOver(false);
    const file = event.dataTransfer.files[0];
    if (!file) return;
    let text: string;
    try {
      text = await file.text();
    } catch (error) {
      // A dropped folder, or a file that went away or cannot be read.
      quick.refuse(
        new ProvisioningError(`Dropped file unreadable: ${failureText(error)}`, 'io_error', {
          key: 'setup.provisioning.errorUnreadable',
        }),
      );
      return;
    }
    quick.submit(text.trim(), 'drop');
  }

  return (
    <section
      aria-labelledby={`${textId}-title`}
      onDragOver={handleDragOver}
      onDragLeave={handleDragLeave}
      onDrop={(event) => void handleDrop(event)}
      className={
        'relative space-y-3 rounded-lg border-2 border-dashed p-4 transition-colors ' +
        (dragOver ? 'border-primary bg-accent' : 'border-input')
      }
    >
      <h2 id={`${textId}-title`} className="flex items-center gap-2 text-lg font-semibold">
        <QrCode className="h-5 w-5" aria-hidden />
        {t('setup.provisioning.title')}
        {quick.status === 'success' && <CheckCircle2 data-testid="quick-setup-success" className="h-5 w-5 text-green-600" aria-hidden />}
        {quick.status === 'error' && <XCircle data-testid="quick-setup-error" className="h-5 w-5 text-red-600" aria-hidden />}
      </h2>
      <p className="text-sm text-muted-foreground">{t('setup.provisioning.hint')}</p>
      <textarea
        id={textId}
        aria-labelledby={`${textId}-title`}
        rows={2}
        spellCheck={false}
        autoComplete="off"
        placeholder={t('setup.provisioning.pastePlaceholder')}
        value={quick.text}
        onChange={(event) => quick.edit(event.target.value)}
        className="min-h-11 w-full rounded-md border border-input bg-background px-3 py-2 font-mono text-sm focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
      />
      <button
        type="button"
        disabled={quick.text.trim() === ''}
        onClick={() => quick.submit(quick.text, 'paste')}
        className="h-11 w-full rounded-md border border-input bg-secondary px-4 font-medium text-secondary-foreground hover:bg-secondary/80 disabled:pointer-events-none disabled:opacity-50"
      >
        {t('setup.provisioning.apply')}
      </button>
      {dragOver && (
        <div className="pointer-events-none absolute inset-0 flex items-center justify-center rounded-lg bg-background/90 text-lg font-semibold">
          {t('setup.provisioning.dropHere')}
        </div>
      )}
    </section>
  );
}

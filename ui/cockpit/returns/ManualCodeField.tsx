// The code field of the rental list: a code read off a rental sheet, typed by hand, goes to the
// scan dispatch. One look-up at a time; the field empties once it has been handled.
import { Loader2 } from 'lucide-react';
import { useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { SlowServerNote } from '../../core/components/SlowServerNote';

export function ManualCodeField({ onManualScan }: { onManualScan: (code: string) => Promise<void> }) {
  const { t } = useTranslation();
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  // Guards a second Enter pressed before the busy mark is drawn.
  const busyRef = useRef(false);
  const code = text.trim();

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (code === '' || busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    try {
      await onManualScan(code);
    } finally {
      busyRef.current = false;
      setBusy(false);
      setText('');
    }
  }

  return (
    <form onSubmit={submit} className="space-y-1">
      <div className="flex gap-2">
        <input
          type="text"
          value={text}
          onChange={(event) => setText(event.target.value)}
          disabled={busy}
          placeholder={t('return.manualCodePlaceholder')}
          aria-label={t('return.manualCodePlaceholder')}
          className="h-11 min-w-0 flex-1 rounded-md border border-input bg-background px-3 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring disabled:opacity-50"
        />
        <button
          type="submit"
          disabled={busy || code === ''}
          className="flex h-11 shrink-0 items-center gap-2 rounded-md border border-input bg-background px-4 font-medium hover:bg-accent disabled:pointer-events-none disabled:opacity-50"
        >
          {busy && <Loader2 className="h-4 w-4 animate-spin" aria-hidden />}
          {t('return.manualScan')}
          <SlowServerNote active={busy} />
        </button>
      </div>
      <p className="text-xs text-muted-foreground">{t('return.manualCodeHint')}</p>
    </form>
  );
}

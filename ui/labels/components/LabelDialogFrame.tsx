// The modal frame of the print dialogs: dimmed backdrop, a centred panel with a title and a
// close control. Escape and a click outside the panel close it too.
import { Printer, X } from 'lucide-react';
import { useId, type KeyboardEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';

export interface LabelDialogFrameProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  /** Width and height limits of the panel. */
  className: string;
  children: ReactNode;
}

export function LabelDialogFrame({ open, onClose, title, className, children }: LabelDialogFrameProps) {
  const { t } = useTranslation();
  const titleId = useId();
  if (!open) return null;

  function handleKeyDown(event: KeyboardEvent<HTMLDivElement>) {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    event.stopPropagation();
    onClose();
  }

  return createPortal(
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-4"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
      onKeyDown={handleKeyDown}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className={`relative flex w-full flex-col gap-4 rounded-lg border bg-popover p-6 text-popover-foreground shadow-lg ${className}`}
      >
        <h2 id={titleId} className="flex items-center gap-2 pr-8 text-lg font-semibold">
          <Printer className="size-5" aria-hidden="true" />
          {title}
        </h2>
        <button
          type="button"
          onClick={onClose}
          aria-label={t('common.close', 'Fermer')}
          className="absolute top-4 right-4 rounded p-1 text-muted-foreground hover:bg-muted"
        >
          <X className="size-5" aria-hidden="true" />
        </button>
        {children}
      </div>
    </div>,
    document.body,
  );
}

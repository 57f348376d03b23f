// A modal dialog over the whole window: a dimmed backdrop and a centred panel with a title and a
// close button (×). A click on the backdrop, the × and Escape close it (see useDismissibleLayer).
// The panel keeps clear of the top bar, where the toasts stand, and scrolls when the window is
// too short for it.
import { useEffect, useId, useRef, type ReactNode } from 'react';
import { X } from 'lucide-react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { useDismissibleLayer } from './useDismissibleLayer';

export interface ModalProps {
  open?: boolean;
  onClose: () => void;
  title: ReactNode;
  description?: ReactNode;
  /** Size and layout classes of the panel. */
  panelClassName?: string;
  titleClassName?: string;
  descriptionClassName?: string;
  /** Moves the focus into the panel when it opens, so scanner bursts stay out of the screen behind. */
  focusPanel?: boolean;
  /** Accessible name of the close button; `common.close` when not given. */
  closeLabel?: string;
  /** Escape closes the dialog only when pressed inside it (the PIN dialog: Escape also asks for the PIN). */
  escapeInsideOnly?: boolean;
  children: ReactNode;
}

export function Modal({
  open = true,
  onClose,
  title,
  description,
  panelClassName = 'max-w-md',
  titleClassName = 'text-xl font-semibold',
  descriptionClassName = 'mt-1 text-muted-foreground',
  focusPanel = false,
  closeLabel,
  escapeInsideOnly = false,
  children,
}: ModalProps) {
  const { t } = useTranslation();
  const titleId = useId();
  const descriptionId = useId();
  const panel = useRef<HTMLDivElement>(null);
  useDismissibleLayer({ open, onClose, inside: escapeInsideOnly ? panel : undefined });

  useEffect(() => {
    if (open && focusPanel) panel.current?.focus();
  }, [open, focusPanel]);

  if (!open) return null;

  return createPortal(
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 px-4 pt-16 pb-4"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={panel}
        tabIndex={focusPanel ? -1 : undefined}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={description ? descriptionId : undefined}
        className={`relative max-h-full w-full overflow-x-hidden overflow-y-auto rounded-lg border bg-popover p-6 text-popover-foreground shadow-lg outline-none ${panelClassName}`}
      >
        <button
          type="button"
          onClick={onClose}
          aria-label={closeLabel ?? t('common.close')}
          className="absolute top-3 right-3 flex h-11 w-11 items-center justify-center rounded-md text-muted-foreground hover:bg-accent"
        >
          <X className="h-5 w-5" aria-hidden />
        </button>
        {/* The title keeps clear of the close button; a centred one on both sides. */}
        <h2 id={titleId} className={`${titleClassName} ${titleClassName.includes('text-center') ? 'px-12' : 'pr-12'}`}>
          {title}
        </h2>
        {description && (
          <p id={descriptionId} className={descriptionClassName}>
            {description}
          </p>
        )}
        {children}
      </div>
    </div>,
    document.body,
  );
}

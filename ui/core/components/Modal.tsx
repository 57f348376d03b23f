// A modal dialog over the whole window: a dimmed backdrop and a centred panel with a title and a
// close button (×). A click on the backdrop, the × and Escape close it (see useDismissibleLayer).
// Tab and Shift+Tab go round the panel's controls without leaving for the screen behind it, and
// once closed the dialog gives the focus back to where it was opened from. The panel keeps clear
// of the top bar, where the toasts stand, and scrolls when the window is too short for it.
import { useEffect, useId, useRef, type KeyboardEvent, type ReactNode } from 'react';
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
  /**
   * Moves the focus into the panel when it opens (unless one of its controls took it), so Tab
   * reaches it and scanner bursts stay out of the screen behind.
   */
  focusPanel?: boolean;
  /** Accessible name of the close button; `common.close` when not given. */
  closeLabel?: string;
  /** Escape closes the dialog only when pressed inside it (the PIN dialog: Escape also asks for the PIN). */
  escapeInsideOnly?: boolean;
  children: ReactNode;
}

const TABBABLE = 'a[href], button:not(:disabled), input:not(:disabled), select:not(:disabled), textarea:not(:disabled), [tabindex]';

/** At the panel's last control (first, going back) moves the focus to its first (last); true when it did. */
function wrapsAround(panel: HTMLElement, backwards: boolean): boolean {
  const controls = Array.from(panel.querySelectorAll<HTMLElement>(TABBABLE)).filter(
    (element) => element.tabIndex >= 0 && element.getClientRects().length > 0,
  );
  if (controls.length === 0) return false;
  const [first, last] = [controls[0], controls[controls.length - 1]];
  const at = document.activeElement;
  if (backwards ? at === first || at === panel : at === last) {
    (backwards ? last : first).focus();
    return true;
  }
  return false;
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
    if (!open) return;
    const opener = document.activeElement;
    // A control of the panel that took the focus itself (autoFocus) keeps it.
    if (focusPanel && !panel.current?.contains(opener)) panel.current?.focus();
    return () => {
      // Closed, the dialog gives the keyboard back to where it was opened from, unless the focus
      // has gone somewhere on purpose meanwhile.
      const now = document.activeElement;
      const lost = now === null || now === document.body;
      if (lost && opener instanceof HTMLElement && opener !== document.body && opener.isConnected) opener.focus();
    };
  }, [open, focusPanel]);

  if (!open) return null;

  function handleKeyDown(event: KeyboardEvent<HTMLDivElement>) {
    if (event.key !== 'Tab') return;
    if (panel.current && wrapsAround(panel.current, event.shiftKey)) event.preventDefault();
  }

  return createPortal(
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 px-4 pt-16 pb-4"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
      onKeyDown={handleKeyDown}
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

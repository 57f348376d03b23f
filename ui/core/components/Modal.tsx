// A modal dialog over the whole window: a dimmed backdrop and a centred panel with a title. A
// click on the backdrop and Escape close it; Escape goes no further, so window-wide keys (the PIN
// gate's, the scanner's) do not see it. Tab and Shift+Tab go round the panel's controls without
// leaving for the screen behind it.
import { useEffect, useId, useRef, type KeyboardEvent, type ReactNode } from 'react';
import { X } from 'lucide-react';
import { createPortal } from 'react-dom';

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
   * Moves the focus into the panel when it opens (unless one of its controls took it), so Escape
   * and Tab reach it and scanner bursts stay out.
   */
  focusPanel?: boolean;
  /** Accessible label of a close button at the panel's top right; without it there is none. */
  closeLabel?: string;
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
  children,
}: ModalProps) {
  const titleId = useId();
  const descriptionId = useId();
  const panel = useRef<HTMLDivElement>(null);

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
    if (event.key === 'Tab') {
      if (panel.current && wrapsAround(panel.current, event.shiftKey)) event.preventDefault();
      return;
    }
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
        ref={panel}
        tabIndex={focusPanel ? -1 : undefined}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={description ? descriptionId : undefined}
        className={`relative w-full rounded-lg border bg-popover p-6 text-popover-foreground shadow-lg outline-none ${panelClassName}`}
      >
        {closeLabel && (
          <button
            type="button"
            onClick={onClose}
            aria-label={closeLabel}
            className="absolute top-3 right-3 flex h-11 w-11 items-center justify-center rounded-md text-muted-foreground hover:bg-accent"
          >
            <X className="h-5 w-5" aria-hidden />
          </button>
        )}
        {/* The title keeps clear of the close button. */}
        <h2 id={titleId} className={closeLabel ? `${titleClassName} pr-12` : titleClassName}>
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

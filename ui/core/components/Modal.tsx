// A modal dialog over the whole window: a dimmed backdrop and a centred panel with a title. A
// click on the backdrop and Escape close it; Escape goes no further, so window-wide keys (the PIN
// gate's, the scanner's) do not see it.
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
  /** Moves the focus into the panel when it opens, so Escape reaches it and scanner bursts stay out. */
  focusPanel?: boolean;
  /** Accessible label of a close button at the panel's top right; without it there is none. */
  closeLabel?: string;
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
  children,
}: ModalProps) {
  const titleId = useId();
  const descriptionId = useId();
  const panel = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (open && focusPanel) panel.current?.focus();
  }, [open, focusPanel]);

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

// A modal dialog over the whole window: a dimmed backdrop and a centred panel with a title. A
// click on the backdrop and Escape close it; Escape goes no further, so window-wide keys (the PIN
// gate's, the scanner's) do not see it.
import { useEffect, useId, useRef, type KeyboardEvent, type ReactNode } from 'react';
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
        className={`w-full rounded-lg border bg-popover p-6 text-popover-foreground shadow-lg outline-none ${panelClassName}`}
      >
        <h2 id={titleId} className={titleClassName}>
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

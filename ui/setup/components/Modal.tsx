// A modal dialog over the whole window: a dimmed backdrop and a centred panel. A click on the
// backdrop and Escape close it; Escape goes no further, so window-wide keys do not see it.
import { useId, type KeyboardEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  description?: ReactNode;
  /** Extra classes of the panel (its width, mostly). */
  className?: string;
  children: ReactNode;
}

export function Modal({ open, onClose, title, description, className = 'max-w-md', children }: ModalProps) {
  const titleId = useId();
  const descriptionId = useId();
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
        aria-describedby={description ? descriptionId : undefined}
        className={`w-full rounded-lg border bg-popover p-6 text-popover-foreground shadow-lg ${className}`}
      >
        <h2 id={titleId} className="text-center text-xl font-semibold">
          {title}
        </h2>
        {description && (
          <p id={descriptionId} className="mt-1 text-center text-muted-foreground">
            {description}
          </p>
        )}
        {children}
      </div>
    </div>,
    document.body,
  );
}

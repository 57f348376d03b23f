// A modal dialog over the whole window: a dimmed backdrop and a centred panel. A tap on the
// backdrop and Escape close it; Escape goes no further.
import { useEffect, useId, useRef, type KeyboardEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

export interface DialogProps {
  onClose: () => void;
  title: ReactNode;
  description?: ReactNode;
  children: ReactNode;
}

export function Dialog({ onClose, title, description, children }: DialogProps) {
  const titleId = useId();
  const descriptionId = useId();
  const panel = useRef<HTMLDivElement>(null);

  // Focus moves into the dialog, so Escape reaches it and the scanner's bursts stay out of it.
  useEffect(() => panel.current?.focus(), []);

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
        tabIndex={-1}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={description ? descriptionId : undefined}
        className="w-full max-w-[670px] rounded-lg border bg-popover p-6 text-popover-foreground shadow-lg outline-none"
      >
        <h2 id={titleId} className="text-xl font-semibold">
          {title}
        </h2>
        {description && (
          <p id={descriptionId} className="mt-1 text-muted-foreground">
            {description}
          </p>
        )}
        {children}
      </div>
    </div>,
    document.body,
  );
}

// The big print button of both dialogs: spinner while printing, check mark once sent. While a
// print runs a cancel button stands beside it, which leaves the dialog: a printer that never
// answers does not hold the counter.
import { Check, Loader2, Printer } from 'lucide-react';
import type { ReactNode } from 'react';
import type { PrintState } from '../usePrintRun';

export interface PrintButtonProps {
  state: PrintState;
  disabled: boolean;
  onClick: () => void;
  className: string;
  printingText: string;
  sentText: string;
  /** Leaves the dialog while a print runs. */
  onCancel: () => void;
  cancelText: string;
  children: ReactNode;
}

export function PrintButton({ state, onCancel, cancelText, ...button }: PrintButtonProps) {
  if (state !== 'printing') return <PrintStateButton state={state} {...button} />;
  return (
    <div className="flex gap-2">
      <PrintStateButton state={state} {...button} />
      <button
        type="button"
        onClick={onCancel}
        className={`shrink-0 rounded-md border border-input px-4 font-medium hover:bg-accent ${button.className}`}
      >
        {cancelText}
      </button>
    </div>
  );
}

type PrintStateButtonProps = Omit<PrintButtonProps, 'onCancel' | 'cancelText'>;

function PrintStateButton({ state, disabled, onClick, className, printingText, sentText, children }: PrintStateButtonProps) {
  return (
    <button
      type="button"
      onClick={onClick}
      disabled={disabled}
      className={`flex w-full items-center justify-center gap-2 rounded-md bg-primary font-bold text-primary-foreground disabled:opacity-50 ${className}`}
    >
      {state === 'printing' ? (
        <>
          <Loader2 className="size-5 animate-spin" aria-hidden="true" />
          {printingText}
        </>
      ) : state === 'done' ? (
        <>
          <Check className="size-5" aria-hidden="true" />
          {sentText}
        </>
      ) : (
        <>
          <Printer className="size-5" aria-hidden="true" />
          {children}
        </>
      )}
    </button>
  );
}

export function PrintErrorBox({ text }: { text: string }) {
  return (
    <div role="alert" className="rounded-md border border-red-300 bg-red-50 p-3 text-sm text-red-700 dark:bg-red-950 dark:text-red-300">
      {text}
    </div>
  );
}

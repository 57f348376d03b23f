// The big print button of both dialogs: spinner while printing, check mark once sent.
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
  children: ReactNode;
}

export function PrintButton({ state, disabled, onClick, className, printingText, sentText, children }: PrintButtonProps) {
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

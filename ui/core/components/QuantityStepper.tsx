// Quantity control used in the cockpit and on the bulk-return screen: minus, a free-edit numeric
// field that is read when it is left, plus.
import { Minus, Plus } from 'lucide-react';
import { useEffect, useState, type KeyboardEvent } from 'react';

export interface QuantityStepperProps {
  value: number;
  onChange: (value: number) => void;
  min?: number;
  max?: number;
  step?: number;
  disabled?: boolean;
  /** Accessible label of the field; the buttons get it followed by " −" and " +". */
  label?: string;
}

const MINUS_SIGN = '\u2212';

function clamp(value: number, min: number, max: number | undefined): number {
  const atLeastMin = Math.max(value, min);
  return max === undefined ? atLeastMin : Math.min(atLeastMin, max);
}

function readWholeNumber(text: string): number | null {
  const parsed = Number.parseInt(text.trim(), 10);
  return Number.isNaN(parsed) ? null : parsed;
}

const buttonClass =
  'flex h-11 w-11 shrink-0 items-center justify-center rounded-md border border-input bg-background ' +
  'hover:bg-accent hover:text-accent-foreground disabled:pointer-events-none disabled:opacity-50';

export function QuantityStepper({ value, onChange, min = 0, max, step = 1, disabled = false, label }: QuantityStepperProps) {
  const [text, setText] = useState(String(value));

  // A value changed from outside is shown at once, also over an edit in progress.
  useEffect(() => setText(String(value)), [value]);

  function commit() {
    const typed = readWholeNumber(text);
    if (typed === null) {
      setText(String(value));
      return;
    }
    const next = clamp(typed, min, max);
    setText(String(next));
    if (next !== value) onChange(next);
  }

  function handleKeyDown(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    event.currentTarget.blur(); // leaving the field commits it
  }

  return (
    <div className="inline-flex items-center gap-1">
      <button
        type="button"
        className={buttonClass}
        aria-label={label ? `${label} ${MINUS_SIGN}` : MINUS_SIGN}
        disabled={disabled || value <= min}
        onClick={() => onChange(clamp(value - step, min, max))}
      >
        <Minus className="h-4 w-4" aria-hidden />
      </button>
      <input
        type="text"
        inputMode="numeric"
        className="h-11 w-16 rounded-md border border-input bg-background text-center tabular-nums focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
        aria-label={label}
        value={text}
        disabled={disabled}
        onChange={(event) => setText(event.target.value)}
        onFocus={(event) => event.currentTarget.select()}
        onBlur={commit}
        onKeyDown={handleKeyDown}
      />
      <button
        type="button"
        className={buttonClass}
        aria-label={label ? `${label} +` : '+'}
        disabled={disabled || (max !== undefined && value >= max)}
        onClick={() => onChange(clamp(value + step, min, max))}
      >
        <Plus className="h-4 w-4" aria-hidden />
      </button>
    </div>
  );
}

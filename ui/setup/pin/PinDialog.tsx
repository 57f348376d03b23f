// The PIN dialog: one masked box per digit of the expected PIN, an on-screen keypad, clear and
// cancel. The PIN is checked as soon as the last box gets a digit; a wrong PIN empties the boxes
// and may be tried again at once, as often as wanted.
import { useEffect, useRef, useState, type ChangeEvent, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Modal } from '../../core/components/Modal';

export interface PinDialogProps {
  open: boolean;
  onClose: () => void;
  onSuccess: () => void;
  expectedPin: string;
  title?: string;
  description?: string;
}

export const MAX_PIN_LENGTH = 8;
const USUAL_PIN_LENGTH = 4;
const FOCUS_ON_OPEN_MS = 50;
const FOCUS_AFTER_ERROR_MS = 100;

/** As many boxes as the PIN has digits, so every PIN that can be set can also be entered. */
export function pinBoxCount(expectedPin: string): number {
  const length = expectedPin.length;
  return length >= 1 && length <= MAX_PIN_LENGTH ? length : USUAL_PIN_LENGTH;
}

const KEYPAD_DIGITS = ['1', '2', '3', '4', '5', '6', '7', '8', '9'];

const keyClass =
  'h-14 rounded-md text-2xl font-semibold transition-colors hover:bg-accent hover:text-accent-foreground ' +
  'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring';

export function PinDialog({ open, onClose, onSuccess, expectedPin, title, description }: PinDialogProps) {
  const { t } = useTranslation();
  const count = pinBoxCount(expectedPin);
  const [digits, setDigits] = useState<string[]>(() => Array<string>(count).fill(''));
  const [error, setError] = useState(false);
  const boxes = useRef<(HTMLInputElement | null)[]>([]);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const focusBox = (index: number) => boxes.current[index]?.focus();
  const focusFirstLater = (delayMs: number) => {
    clearTimeout(timer.current);
    timer.current = setTimeout(() => focusBox(0), delayMs);
  };

  // Every opening starts empty and without an error. Reset while rendering the opening itself:
  // an effect would run after the reopened dialog was painted, showing the previous PIN and
  // swallowing keypad presses until then.
  const [shownOpen, setShownOpen] = useState(open);
  const [shownCount, setShownCount] = useState(count);
  if (open !== shownOpen || count !== shownCount) {
    setShownOpen(open);
    setShownCount(count);
    if (open) {
      setDigits(Array<string>(count).fill(''));
      setError(false);
    }
  }

  // Each opening focuses the first box.
  useEffect(() => {
    if (!open) return;
    focusFirstLater(FOCUS_ON_OPEN_MS);
    return () => clearTimeout(timer.current);
  }, [open, count]);

  function enter(index: number, typed: string) {
    const digit = typed.replace(/\D/g, '').slice(-1);
    const next = [...digits];
    next[index] = digit;
    setDigits(next);
    setError(false);
    if (digit === '') return;
    if (index < count - 1) {
      focusBox(index + 1);
      return;
    }
    if (next.join('') === expectedPin) {
      // The PIN does not stay in the dialog's state once used.
      setDigits(Array<string>(count).fill(''));
      onSuccess();
      onClose();
      return;
    }
    setError(true);
    setDigits(Array<string>(count).fill(''));
    focusFirstLater(FOCUS_AFTER_ERROR_MS);
  }

  function handleBoxKeyDown(index: number, event: KeyboardEvent<HTMLInputElement>) {
    if (event.key === 'Backspace' && digits[index] === '' && index > 0) {
      event.preventDefault();
      focusBox(index - 1);
    }
  }

  function pressKeypad(digit: string) {
    const firstEmpty = digits.indexOf('');
    if (firstEmpty >= 0) enter(firstEmpty, digit);
  }

  function clear() {
    setDigits(Array<string>(count).fill(''));
    setError(false);
    focusBox(0);
  }

  return (
    <Modal
      open={open}
      onClose={onClose}
      escapeInsideOnly
      // The first box takes the focus a moment later; until then the panel holds it, so a key
      // pressed at once (a Tab, a scanner's burst) stays in the dialog.
      focusPanel
      title={title ?? t('pin.required')}
      description={description ?? t('pin.enterPin')}
      panelClassName="max-w-sm"
      titleClassName="text-center text-xl font-semibold"
      descriptionClassName="mt-1 text-center text-muted-foreground"
    >
      <div role="group" aria-label={title ?? t('pin.required')} className="mt-6 flex justify-center gap-3">
        {digits.map((digit, index) => (
          <input
            key={index}
            ref={(element) => {
              boxes.current[index] = element;
            }}
            type="password"
            inputMode="numeric"
            autoComplete="off"
            aria-label={`${index + 1} / ${count}`}
            aria-invalid={error || undefined}
            value={digit}
            onChange={(event: ChangeEvent<HTMLInputElement>) => enter(index, event.target.value)}
            onKeyDown={(event) => handleBoxKeyDown(index, event)}
            onFocus={(event) => event.currentTarget.select()}
            className={
              // About 64 px squares; a long PIN shares the width out.
              'aspect-square min-w-0 max-w-16 flex-1 rounded-md border-2 bg-background text-center text-3xl font-bold ' +
              'focus:outline-none focus:ring-2 focus:ring-primary ' +
              (error ? 'border-red-500' : 'border-input')
            }
          />
        ))}
      </div>
      {error && (
        <p role="alert" className="mt-3 text-center font-medium text-red-600">
          {t('pin.incorrect')}
        </p>
      )}
      <div className="mt-6 grid grid-cols-3 gap-3">
        {KEYPAD_DIGITS.map((digit) => (
          <button key={digit} type="button" className={`border border-input ${keyClass}`} onClick={() => pressKeypad(digit)}>
            {digit}
          </button>
        ))}
        <button type="button" className={`${keyClass} text-base font-medium`} onClick={clear}>
          {t('pin.clear')}
        </button>
        <button type="button" className={`border border-input ${keyClass}`} onClick={() => pressKeypad('0')}>
          0
        </button>
        <button type="button" className={`${keyClass} text-base font-medium`} onClick={onClose}>
          {t('pin.cancel')}
        </button>
      </div>
    </Modal>
  );
}

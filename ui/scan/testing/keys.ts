// Key-down helpers for scanner tests; they expect fake timers, which drive the adapter's clock.
import { vi } from 'vitest';

/** Dispatches one key-down on `target` (the page body by default) and returns the event. */
export function keyDown(key: string, target: EventTarget = document.body): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event;
}

/** Types each character of `text` (or each named key) `gapMs` after the previous key. */
export function typeKeys(keys: string | string[], gapMs: number, target: EventTarget = document.body) {
  return [...keys].map((key) => {
    vi.advanceTimersByTime(gapMs);
    return keyDown(key, target);
  });
}

/** Types `text` one character every `gapMs`, then Enter `enterGapMs` later; returns every event. */
export function burst(text: string, gapMs = 10, { enterGapMs = gapMs, target = document.body as EventTarget } = {}) {
  return [...typeKeys(text, gapMs, target), ...typeKeys(['Enter'], enterGapMs, target)];
}

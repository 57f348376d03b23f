// A USB scanner in keyboard mode types each code as a fast burst of key-downs ended by Enter.
// This adapter listens on the window, assembles bursts into whole codes and hands each finished
// code to one callback, so no text field needs the focus while scanning.
import { BURST_GAP_MS, isCharacterKey, scannerTimeoutFromSettings } from '../core/lib/scannerKeys';

export interface ScannerConfig {
  /** Largest gap allowed between two characters of one code. */
  timeoutMs: number;
  /** When false every key is ignored. */
  enabled: boolean;
}

export type ScanCallback = (code: string) => void;

const NON_TEXT_INPUT_TYPES = new Set([
  'button',
  'checkbox',
  'color',
  'file',
  'hidden',
  'image',
  'radio',
  'range',
  'reset',
  'submit',
]);

/** True for elements that take typed text: those keep their keys and no code is assembled. */
function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLTextAreaElement) return true;
  if (target instanceof HTMLInputElement) return !NON_TEXT_INPUT_TYPES.has(target.type);
  if (target.isContentEditable) return true;
  // The same rule spelled out, for environments that do not compute isContentEditable.
  const editable = target.closest('[contenteditable]');
  return editable !== null && editable.getAttribute('contenteditable') !== 'false';
}

/**
 * When the key was pressed. The event's own time stamp rather than the time it is handled: when
 * the page is busy for a moment (a long render, a large answer being read) the keys of a burst
 * wait in the queue and are then handled back to back, and timing them on handling would see one
 * long gap inside the burst and split the code.
 */
function keyTime(event: KeyboardEvent): number {
  return Number.isFinite(event.timeStamp) && event.timeStamp > 0 ? event.timeStamp : performance.now();
}

export class KeyboardScannerAdapter {
  private config: ScannerConfig;
  private callback: ScanCallback | null = null;
  private buffer = '';
  // Time of the last character appended. Starts far in the past: the very first key is never
  // taken for part of a burst.
  private lastCharAt = Number.NEGATIVE_INFINITY;
  private listening = false;

  constructor(config: Partial<ScannerConfig> = {}) {
    this.config = { timeoutMs: scannerTimeoutFromSettings(), enabled: true, ...config };
  }

  get isListening(): boolean {
    return this.listening;
  }

  onScan(callback: ScanCallback): void {
    this.callback = callback;
  }

  start(): void {
    if (this.listening) return;
    window.addEventListener('keydown', this.handleKeyPress);
    this.listening = true;
  }

  stop(): void {
    if (!this.listening) return;
    window.removeEventListener('keydown', this.handleKeyPress);
    this.listening = false;
    this.buffer = '';
  }

  configure(config: Partial<ScannerConfig>): void {
    this.config = { ...this.config, ...config };
  }

  getConfig(): ScannerConfig {
    return { ...this.config };
  }

  readonly handleKeyPress = (event: KeyboardEvent): void => {
    if (!this.config.enabled) return;
    if (isTypingTarget(event.target)) {
      // The key belongs to the field; a scan made there stays in the field as typed text.
      this.buffer = '';
      return;
    }

    const now = keyTime(event);
    const gap = now - this.lastCharAt;
    // A gap exactly equal to the limit still belongs to the same code.
    if (gap > this.config.timeoutMs && this.buffer !== '') this.buffer = '';

    if (event.key === 'Enter') {
      // An Enter with nothing assembled is a person's Enter: it is left alone.
      if (this.buffer === '') return;
      event.preventDefault();
      event.stopPropagation();
      // Emptied before delivery, so a handler that throws cannot leave a stale code behind.
      const code = this.buffer;
      this.buffer = '';
      this.callback?.(code);
      return;
    }

    if (isCharacterKey(event.key)) {
      if (gap < BURST_GAP_MS) {
        event.preventDefault();
        event.stopPropagation();
      }
      this.buffer += event.key;
      this.lastCharAt = now;
    }
    // Modifiers, Tab, arrows, function keys, Backspace, dead keys: neither buffer nor timer.
  };
}

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSettingsStore } from '../core/stores/settingsStore';
import { KeyboardScannerAdapter } from './keyboardScannerAdapter';
import { burst, keyDown, typeKeys } from './testing/keys';

const LABEL_CODE = 'QXV:1:I:3F2504E0-4F89-11D3-9A0C-0305E82C3301';

let adapter: KeyboardScannerAdapter;
let onScan: ReturnType<typeof vi.fn<(code: string) => void>>;

beforeEach(() => {
  vi.useFakeTimers();
  adapter = new KeyboardScannerAdapter();
  onScan = vi.fn<(code: string) => void>();
  adapter.onScan(onScan);
  adapter.start();
});

afterEach(() => {
  adapter.stop();
  vi.useRealTimers();
  document.body.replaceChildren();
});

describe('assembling a burst', () => {
  it('delivers a 10 ms burst once, exactly as typed, and keeps it from the page', () => {
    const events = burst(LABEL_CODE, 10);
    expect(onScan.mock.calls).toEqual([[LABEL_CODE]]);
    const [first, ...rest] = events;
    expect(first.defaultPrevented).toBe(false);
    expect(rest.every((e) => e.defaultPrevented)).toBe(true);
  });

  it.each([
    // gap between characters, gap before Enter, delivered
    ['150 ms gaps keep only the last character', 150, 20, ['c']],
    ['150 ms gaps, Enter 150 ms later', 150, 150, []],
    ['a gap equal to the limit keeps the code', 100, 100, ['abc']],
    ['a gap just over the limit starts again', 101, 10, ['c']],
  ])('%s', (_case, gapMs, enterGapMs, delivered) => {
    burst('abc', gapMs, { enterGapMs });
    expect(onScan.mock.calls).toEqual(delivered.map((code) => [code]));
  });

  it('leaves an Enter that comes after the limit to the page', () => {
    const events = burst('abc', 10, { enterGapMs: 101 });
    expect(onScan).not.toHaveBeenCalled();
    expect(events.at(-1)!.defaultPrevented).toBe(false);
  });

  it('times keys by when they were pressed, so a busy page does not split a burst', () => {
    typeKeys('ab', 10);
    // "c" and Enter pressed 10 ms apart while the page was busy, handled 200 ms later.
    const late = ['c', 'Enter'].map((key) => {
      vi.advanceTimersByTime(10);
      return new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
    });
    vi.advanceTimersByTime(200);
    for (const event of late) document.body.dispatchEvent(event);
    expect(onScan.mock.calls).toEqual([['abc']]);
  });

  it('lets a person typing slowly keep every key', () => {
    const events = burst('ab', 60);
    expect(onScan.mock.calls).toEqual([['ab']]);
    expect(events.slice(0, 2).some((e) => e.defaultPrevented)).toBe(false);
  });

  it.each([
    ['inside a burst they add and remove nothing', ['a', 'Shift', 'Backspace', 'Dead', 'b'], 10, 'ab'],
    // 150 ms after "a": had the named keys counted as activity, "a" would still be in the code.
    ['they do not keep a code alive', ['a', 'Shift', 'ArrowLeft', 'Tab', 'Control', 'b'], 30, 'b'],
  ])('named keys are ignored: %s', (_case, keys, gapMs, delivered) => {
    typeKeys(keys, gapMs);
    keyDown('Enter');
    expect(onScan.mock.calls).toEqual([[delivered]]);
  });

  it('takes a character outside the basic plane as one character', () => {
    burst('a😀b', 10);
    expect(onScan.mock.calls).toEqual([['a😀b']]);
  });
});

describe('keys aimed at a field', () => {
  function field(html: string) {
    document.body.innerHTML = html;
    const el = document.getElementById('f')!;
    el.focus();
    return el;
  }

  it.each([
    ['a text input', '<input id="f" type="text">'],
    ['a password input', '<input id="f" type="password">'],
    ['a text area', '<textarea id="f"></textarea>'],
    ['an editable element', '<div contenteditable="true"><p id="f">x</p></div>'],
  ])('%s keeps its keys and drops the code being assembled', (_case, html) => {
    const el = field(html);
    typeKeys('ab', 10);
    const fieldEvents = burst('cd', 10, { target: el });
    // An Enter on the page right after the field's keys: nothing of "ab" is left to deliver.
    typeKeys(['Enter'], 5);
    expect(onScan).not.toHaveBeenCalled();
    expect(fieldEvents.some((e) => e.defaultPrevented)).toBe(false);
  });

  it.each([
    ['a checkbox', '<input id="f" type="checkbox">'],
    ['a button', '<button id="f">ok</button>'],
    ['an element switched out of editing', '<div contenteditable="true"><p id="f" contenteditable="false">x</p></div>'],
  ])('%s does not take typed text, so the scan is assembled', (_case, html) => {
    burst(LABEL_CODE, 10, { target: field(html) });
    expect(onScan.mock.calls).toEqual([[LABEL_CODE]]);
  });
});

describe('adapter life cycle', () => {
  it('is silent while switched off and resumes when switched on', () => {
    adapter.configure({ enabled: false });
    const events = burst('ab', 10);
    expect(onScan).not.toHaveBeenCalled();
    expect(events.some((e) => e.defaultPrevented)).toBe(false);
    adapter.configure({ enabled: true });
    burst('cd', 10);
    expect(onScan.mock.calls).toEqual([['cd']]);
  });

  it('drops a half-assembled code when stopped', () => {
    typeKeys('ab', 10);
    adapter.stop();
    adapter.start();
    typeKeys(['Enter'], 10);
    expect(onScan).not.toHaveBeenCalled();
  });

  it('starts from the settings gap limit and gives out copies of its configuration', () => {
    useSettingsStore.setState({ scannerTimeout: 250 });
    try {
      const fresh = new KeyboardScannerAdapter();
      const config = fresh.getConfig();
      config.timeoutMs = 1;
      expect(fresh.getConfig()).toEqual({ timeoutMs: 250, enabled: true });
    } finally {
      useSettingsStore.setState({ scannerTimeout: 100 });
    }
  });

  it('a stored gap limit that is not a number falls back to 100 ms', () => {
    useSettingsStore.setState({ scannerTimeout: '300' as unknown as number });
    try {
      expect(new KeyboardScannerAdapter().getConfig().timeoutMs).toBe(100);
    } finally {
      useSettingsStore.setState({ scannerTimeout: 100 });
    }
  });

  it('a handler that throws does not leave its code behind for the next scan', () => {
    const report = vi.fn((e: ErrorEvent) => e.preventDefault());
    window.addEventListener('error', report);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    onScan.mockImplementationOnce(() => {
      throw new Error('screen failed');
    });
    try {
      burst('ab', 10);
      burst('cd', 10);
    } finally {
      window.removeEventListener('error', report);
    }
    expect(onScan.mock.calls).toEqual([['ab'], ['cd']]);
  });
});

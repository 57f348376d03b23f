import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStateStore } from '../core/stores/appStateStore';
import { useSettingsStore } from '../core/stores/settingsStore';
import { scannerManager } from './scannerManager';
import { burst, typeKeys } from './testing/keys';
import { useScanner, type UseScannerOptions } from './useScanner';

function bind(options: UseScannerOptions) {
  return renderHook((props: UseScannerOptions) => useScanner(props), { initialProps: options });
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  scannerManager.stop();
  vi.useRealTimers();
  useAppStateStore.setState({ scannerEnabled: true });
  useSettingsStore.setState({ scannerTimeout: 100 });
});

describe('useScanner', () => {
  it.each([
    // screen flag, application flag, listening
    [true, true, true],
    [true, false, false],
    [false, true, false],
  ])('screen %s, scannerEnabled %s: listening %s', (enabled, scannerEnabled, listening) => {
    useAppStateStore.setState({ scannerEnabled });
    const onScan = vi.fn();
    const { result } = bind({ onScan, enabled });
    burst('ab', 10);
    expect(result.current.isListening).toBe(listening);
    expect(onScan.mock.calls).toEqual(listening ? [['ab']] : []);
  });

  it('follows the application flag while the screen is shown', () => {
    const onScan = vi.fn();
    bind({ onScan });
    typeKeys('ab', 10);
    act(() => useAppStateStore.getState().setScannerEnabled(false));
    burst('cd', 10);
    act(() => useAppStateStore.getState().setScannerEnabled(true));
    // Switching off also dropped the "ab" that was being assembled.
    burst('ef', 10);
    expect(onScan.mock.calls).toEqual([['ef']]);
  });

  it('takes a new gap limit from the settings', () => {
    const onScan = vi.fn();
    bind({ onScan });
    act(() => useSettingsStore.getState().setScannerTimeout(300));
    expect(scannerManager.getConfig()?.timeoutMs).toBe(300);
    burst('ab', 250);
    expect(onScan.mock.calls).toEqual([['ab']]);
  });

  it('changes the gap limit at run time through configure', () => {
    const onScan = vi.fn();
    const { result } = bind({ onScan });
    act(() => result.current.configure(20));
    burst('ab', 30, { enterGapMs: 10 });
    expect(onScan.mock.calls).toEqual([['b']]);
  });

  it('a new handler takes over without restarting the listener', () => {
    const first = vi.fn();
    const second = vi.fn();
    const { rerender } = bind({ onScan: first });
    typeKeys('ab', 10);
    // Had the listener been restarted, "ab" would have been dropped.
    rerender({ onScan: second });
    burst('cd', 10);
    expect(first).not.toHaveBeenCalled();
    expect(second.mock.calls).toEqual([['abcd']]);
  });

  it('stops and drops the code being assembled when the screen goes away', () => {
    const gone = vi.fn();
    const { unmount } = bind({ onScan: gone });
    typeKeys('ab', 10);
    unmount();
    typeKeys(['Enter'], 10);
    const next = vi.fn();
    bind({ onScan: next });
    typeKeys(['Enter'], 10);
    expect(gone).not.toHaveBeenCalled();
    expect(next).not.toHaveBeenCalled();
  });
});

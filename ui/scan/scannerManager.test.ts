import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ScannerManager, ScannerType } from './scannerManager';
import { burst, typeKeys } from './testing/keys';

let manager: ScannerManager;

beforeEach(() => {
  vi.useFakeTimers();
  manager = new ScannerManager();
});

afterEach(() => {
  manager.stop();
  vi.useRealTimers();
});

describe('ScannerManager', () => {
  it('creates the keyboard adapter on first use and forwards to it', () => {
    manager.stop();
    expect(manager.getConfig()).toBeNull();
    const onScan = vi.fn();
    manager.onScan(onScan);
    manager.configure({ timeoutMs: 40 });
    manager.start();
    burst('ab', 30);
    expect(manager.getConfig()).toEqual({ timeoutMs: 40, enabled: true });
    expect(onScan.mock.calls).toEqual([['ab']]);
  });

  it.each([
    [ScannerType.SERIAL, 'Serial scanner not yet implemented'],
    [ScannerType.BLUETOOTH, 'Bluetooth scanner not yet implemented'],
    ['nfc', 'Unknown scanner type: nfc'],
  ])('refuses scanner type %s and keeps the current type', (type, message) => {
    expect(() => manager.initialize(type as ScannerType)).toThrow(new Error(message));
    expect(manager.getCurrentType()).toBe(ScannerType.USB_HID);
  });

  it('switching adapters stops the old one and drops its half-assembled code', () => {
    const onScan = vi.fn();
    manager.onScan(onScan);
    manager.start();
    typeKeys('ab', 10);
    manager.initialize(ScannerType.USB_HID);
    // The new adapter is not listening yet and the old one no longer listens.
    burst('cd', 10);
    expect(onScan).not.toHaveBeenCalled();
    expect(manager.getCurrentType()).toBe(ScannerType.USB_HID);
  });
});

import { afterEach, describe, expect, it, vi } from 'vitest';
import { syncWindowToKioskMode } from './useKioskWindowSync';

afterEach(() => {
  delete window.kelvora;
});

describe('syncWindowToKioskMode inside the shell', () => {
  it.each([
    [true, [['window.set_decorations', { decorated: false }], ['window.set_fullscreen', { fullscreen: true }]]],
    [false, [['window.set_decorations', { decorated: true }], ['window.set_fullscreen', { fullscreen: false }]]],
  ])('kiosk mode %s: decorations first, then full screen', async (on, expected) => {
    const invoke = vi.fn(async () => null);
    window.kelvora = { invoke };
    await syncWindowToKioskMode(on);
    expect(invoke.mock.calls).toEqual(expected);
  });

  it('logs a refused window operation and goes on', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    window.kelvora = { invoke: vi.fn(async () => Promise.reject('not permitted')) };
    await expect(syncWindowToKioskMode(true)).resolves.toBeUndefined();
    expect(log).toHaveBeenCalledWith('[Kiosk] Failed to sync native fullscreen state:', 'not permitted');
  });
});

describe('syncWindowToKioskMode in a plain browser', () => {
  afterEach(() => {
    delete (document as { fullscreenElement?: unknown }).fullscreenElement;
  });

  function fakeFullscreen(current: Element | null, outcome: () => Promise<void>) {
    Object.defineProperty(document, 'fullscreenElement', { configurable: true, get: () => current });
    const request = vi.fn(outcome);
    const exit = vi.fn(outcome);
    document.documentElement.requestFullscreen = request;
    document.exitFullscreen = exit;
    return { request, exit };
  }

  it.each([
    // kiosk mode, already full screen, expected request / exit calls
    [true, false, 1, 0],
    [true, true, 0, 0],
    [false, true, 0, 1],
    [false, false, 0, 0],
  ])('kiosk mode %s while full screen is %s', async (on, full, requests, exits) => {
    const calls = fakeFullscreen(full ? document.documentElement : null, () => Promise.resolve());
    await syncWindowToKioskMode(on);
    expect([calls.request.mock.calls.length, calls.exit.mock.calls.length]).toEqual([requests, exits]);
  });

  it('ignores a refused full-screen request', async () => {
    const log = vi.spyOn(console, 'error');
    fakeFullscreen(null, () => Promise.reject(new TypeError('Permissions check failed')));
    await expect(syncWindowToKioskMode(true)).resolves.toBeUndefined();
    expect(log).not.toHaveBeenCalled();
  });
});

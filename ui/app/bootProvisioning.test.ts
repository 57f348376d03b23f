import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStateStore } from '../core/stores/appStateStore';
import { useConfigStore } from '../core/stores/configStore';
import { useSettingsStore } from '../core/stores/settingsStore';
import { runBootProvisioning } from './bootProvisioning';

interface FakeFolder {
  /** The provisioning file's text; null when there is none. */
  file: string | null;
  readError?: string;
  consumeError?: string;
}

/** The shell's provisioning commands over one fake file, and a vault that keeps what it is given. */
function installShell(folder: FakeFolder) {
  const vault = new Map<string, string>();
  const invoke = vi.fn(async (name: string, args: Record<string, unknown>) => {
    switch (name) {
      case 'provisioning_read':
        if (folder.readError) throw folder.readError;
        return folder.file;
      case 'provisioning_consume':
        if (folder.consumeError) throw folder.consumeError;
        folder.file = null;
        return null;
      case 'secret_set':
        vault.set(String(args.key), String(args.value));
        return null;
      case 'secret_delete':
        vault.delete(String(args.key));
        return null;
      default:
        throw `Command ${name} not found`;
    }
  });
  window.kelvora = { invoke };
  return { invoke, vault };
}

const valid = { version: 1, apiBaseUrl: 'https://inventory.example/api/v1', apiToken: 'tok-123', kioskOnLaunch: true };

function storesSnapshot() {
  return JSON.stringify([useConfigStore.getState(), useSettingsStore.getState(), useAppStateStore.getState()]);
}

const navigate = vi.fn();

beforeEach(() => {
  useConfigStore.setState(useConfigStore.getInitialState(), true);
  useSettingsStore.setState(useSettingsStore.getInitialState(), true);
  useAppStateStore.setState(useAppStateStore.getInitialState(), true);
  navigate.mockReset();
});
afterEach(() => {
  delete window.kelvora;
});

describe('boot-time provisioning', () => {
  it('applies a valid file, deletes it, logs and goes to "/"', async () => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    const folder: FakeFolder = { file: JSON.stringify({ ...valid, pin: '1234', theme: 'dark' }) };
    const { vault } = installShell(folder);

    await runBootProvisioning({ navigate });

    expect(useConfigStore.getState()).toMatchObject({ apiToken: 'tok-123', pin: '1234', isConfigured: true });
    expect(useSettingsStore.getState().theme).toBe('dark');
    expect(useAppStateStore.getState().isKioskMode).toBe(true);
    expect(vault.get('api_token')).toBe('tok-123');
    expect(folder.file).toBeNull();
    expect(info).toHaveBeenCalledWith('[provisioning] applied provisioning.json on boot');
    expect(navigate).toHaveBeenCalledWith('/');
  });

  it('reads a file saved with a byte-order mark', async () => {
    installShell({ file: `\uFEFF${JSON.stringify(valid)}` });
    await runBootProvisioning({ navigate });
    expect(useConfigStore.getState().isConfigured).toBe(true);
  });

  it.each<[string, FakeFolder, string]>([
    ['a file in compact form (never expanded)', { file: JSON.stringify({ v: 1, t: 'tok' }) }, 'Missing numeric `version`'],
    ['a prefixed payload', { file: 'QXV-CFG:1:e30' }, 'provisioning.json is not valid JSON: '],
    ['a file that fails a check', { file: JSON.stringify({ ...valid, theme: 'blue' }) }, '`theme` must be'],
    ['a file that cannot be read', { file: null, readError: 'read /x/provisioning.json failed: Is a directory' },
      'Failed to read provisioning file: read /x/provisioning.json failed: Is a directory'],
  ])('%s: raises, leaves the file and every store as they were', async (_, folder, message) => {
    const before = storesSnapshot();
    const { invoke } = installShell(folder);
    const fileBefore = folder.file;

    await expect(runBootProvisioning({ navigate })).rejects.toThrow(message);

    expect(storesSnapshot()).toBe(before);
    expect(folder.file).toBe(fileBefore);
    expect(invoke).not.toHaveBeenCalledWith('provisioning_consume', expect.anything());
    expect(navigate).not.toHaveBeenCalled();
  });

  it.each([
    ['no file', null],
    ['an empty file', ''],
  ])('%s: nothing happens and nothing is deleted', async (_, file) => {
    const folder: FakeFolder = { file };
    const { invoke } = installShell(folder);
    await runBootProvisioning({ navigate });
    expect(useConfigStore.getState().isConfigured).toBe(false);
    expect(invoke.mock.calls.map(([name]) => name)).toEqual(['provisioning_read']);
    expect(navigate).not.toHaveBeenCalled();
  });

  it('a file that cannot be deleted is only a warning: the kiosk is configured all the same', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'info').mockImplementation(() => {});
    installShell({ file: JSON.stringify(valid), consumeError: 'delete /x/provisioning.json failed: Permission denied' });
    await runBootProvisioning({ navigate });
    expect(warn).toHaveBeenCalledWith(
      '[provisioning] failed to delete provisioning.json:',
      'delete /x/provisioning.json failed: Permission denied',
    );
    expect(useConfigStore.getState().isConfigured).toBe(true);
    expect(navigate).toHaveBeenCalledWith('/');
  });

  it('outside the shell there is no file to look for', async () => {
    await runBootProvisioning({ navigate });
    expect(useConfigStore.getState().isConfigured).toBe(false);
    expect(navigate).not.toHaveBeenCalled();
  });
});

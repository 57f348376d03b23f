import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  invokeCommand,
  isInShell,
  queryPrinters,
  secretDelete,
  secretGet,
  secretSet,
} from './commands';

function installShell(invoke: (name: string, args: Record<string, unknown>) => Promise<unknown>) {
  const spy = vi.fn(invoke);
  window.kelvora = { invoke: spy };
  return spy;
}

afterEach(() => {
  delete window.kelvora;
});

describe('outside the shell', () => {
  it('skips every native feature without sending anything', async () => {
    expect(isInShell()).toBe(false);
    await expect(secretGet('api_token')).resolves.toBeUndefined();
    await expect(secretSet('api_token', 'x')).resolves.toBeUndefined();
    await expect(secretDelete('api_token')).resolves.toBeUndefined();
    await expect(queryPrinters()).resolves.toEqual({ printers: [], browserMode: true });
  });

  it('notices a shell that appears later (never cached)', () => {
    expect(isInShell()).toBe(false);
    installShell(async () => null);
    expect(isInShell()).toBe(true);
  });
});

describe('inside the shell', () => {
  it('forwards commands with their arguments and maps null to nothing', async () => {
    const invoke = installShell(async (name) => (name === 'secret_get' ? null : undefined));
    await expect(secretGet('pin')).resolves.toBeUndefined();
    await secretSet('pin', '1234');
    await secretDelete('pin');
    expect(invoke.mock.calls).toEqual([
      ['secret_get', { key: 'pin' }],
      ['secret_set', { key: 'pin', value: '1234' }],
      ['secret_delete', { key: 'pin' }],
    ]);
  });

  it('passes failures on as the bare error text', async () => {
    installShell(() => Promise.reject('Command nope not found'));
    await expect(invokeCommand('nope')).rejects.toBe('Command nope not found');
    await expect(secretSet('pin', '1')).rejects.toBe('Command nope not found');
  });

  it('turns a failed printer discovery into its error field', async () => {
    installShell(async () => ['QL-800', 'Bureau']);
    await expect(queryPrinters()).resolves.toEqual({ printers: ['QL-800', 'Bureau'] });
    installShell(() => Promise.reject('lpstat erreur : scheduler down'));
    await expect(queryPrinters()).resolves.toEqual({ printers: [], error: 'lpstat erreur : scheduler down' });
    installShell(() => Promise.reject(new Error('boom')));
    await expect(queryPrinters()).resolves.toEqual({ printers: [], error: 'boom' });
  });
});

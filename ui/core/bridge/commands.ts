// The page's side of the shell's command bridge. Outside the shell (a plain browser during
// development or a demonstration) every wrapper takes its browser-mode path and sends nothing.

export interface ShellBridge {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    kelvora?: ShellBridge;
  }
}

/** True when the page runs inside the Kiosk shell. Checked at every call, never cached. */
export function isInShell(): boolean {
  return typeof window !== 'undefined' && window.kelvora != null && typeof window.kelvora.invoke === 'function';
}

/**
 * Sends a named command with its arguments and resolves with the shell's answer. A failure
 * rejects with the shell's error text itself. Callers that have a browser-mode path check
 * `isInShell` first.
 */
export function invokeCommand<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  if (!window.kelvora) return Promise.reject(new Error(`Command ${name} needs the Kiosk shell`));
  return window.kelvora.invoke(name, args) as Promise<T>;
}

export async function secretGet(key: string): Promise<string | undefined> {
  if (!isInShell()) return undefined;
  const value = await invokeCommand<string | null>('secret_get', { key });
  return value ?? undefined;
}

export async function secretSet(key: string, value: string): Promise<void> {
  if (!isInShell()) return;
  await invokeCommand('secret_set', { key, value });
}

export async function secretDelete(key: string): Promise<void> {
  if (!isInShell()) return;
  await invokeCommand('secret_delete', { key });
}

export interface PrinterQuery {
  printers: string[];
  /** The shell's text of a failed discovery. */
  error?: string;
  /** Outside the shell there is nothing to discover: the caller says so in its own words. */
  browserMode?: true;
}

/** Printer discovery for the setup screen; never fails, a failure becomes `error`. */
export async function queryPrinters(): Promise<PrinterQuery> {
  if (!isInShell()) return { printers: [], browserMode: true };
  try {
    const printers = await invokeCommand<string[]>('list_printers');
    return { printers };
  } catch (failure) {
    return { printers: [], error: failureText(failure) };
  }
}

/** The text of a failure: the bare error text when the shell answered one. */
export function failureText(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}

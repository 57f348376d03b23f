// The provisioning file that an administrator leaves on a new kiosk. The shell reads and deletes
// it; its content is a raw JSON payload in full-key form (never expanded from compact keys).
import { failureText, invokeCommand, isInShell } from '../../core/bridge/commands';
import { ProvisioningError, validateProvisioningPayload, type ProvisioningPayload } from './payload';

const BYTE_ORDER_MARK = '\uFEFF';

/**
 * The checked payload of the provisioning file, or undefined when there is none (or the page runs
 * outside the shell). An empty file counts as none. Raises a ProvisioningError otherwise.
 */
export async function readProvisioningFile(): Promise<ProvisioningPayload | undefined> {
  if (!isInShell()) return undefined;
  let text: string | null | undefined;
  try {
    text = await invokeCommand<string | null>('provisioning_read');
  } catch (error) {
    throw new ProvisioningError(`Failed to read provisioning file: ${failureText(error)}`, 'io_error');
  }
  if (typeof text !== 'string' || text === '') return undefined;
  // Editors on the counter PC may save UTF-8 with a byte-order mark; JSON itself has none.
  const json = text.startsWith(BYTE_ORDER_MARK) ? text.slice(1) : text;
  let parsed: unknown;
  try {
    parsed = JSON.parse(json);
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    throw new ProvisioningError(`provisioning.json is not valid JSON: ${message}`, 'invalid_json');
  }
  return validateProvisioningPayload(parsed);
}

/** Deletes the provisioning file; a failure is only logged. */
export async function consumeProvisioningFile(): Promise<void> {
  if (!isInShell()) return;
  try {
    await invokeCommand('provisioning_consume');
  } catch (error) {
    console.warn('[provisioning] failed to delete provisioning.json:', error);
  }
}

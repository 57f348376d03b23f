// How the confirmation dialog shows an API token: never whole. A long token shows its first and
// last four characters and its length so an administrator can tell which one it is; a token too
// short for that to leave most of it hidden shows as bullets only.
import type { TFunction } from 'i18next';

export const MASK = '••••';
/** Below this length the eight characters shown would give away more than a third of the token. */
export const MIN_LENGTH_WITH_ENDS = 24;

export function maskToken(token: string, t: TFunction): string {
  const chars = Array.from(token);
  if (chars.length < MIN_LENGTH_WITH_ENDS) return MASK;
  const length = t('setup.provisioning.tokenLength', { count: chars.length });
  return `${chars.slice(0, 4).join('')}…${chars.slice(-4).join('')} (${length})`;
}

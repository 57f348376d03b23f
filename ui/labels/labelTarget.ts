// The scan code a label's QR carries.
import type { LabelTarget } from '../core/lib/labelTarget';

/** "QXV:1:<kind>:<uuid>": kind "c" for a renter, "i" for an item, "v" for anything else. */
export function scanCodeFor(target: Pick<LabelTarget, 'uuid' | 'type'>): string {
  const kind = target.type === 'renter' ? 'c' : target.type === 'item' ? 'i' : 'v';
  return `QXV:1:${kind}:${target.uuid.toLowerCase()}`;
}

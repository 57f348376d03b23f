// What the print dialogs print and the scan code its QR carries.
import type { LabelType } from './rendering/labelLayout';

/** One thing to label: a volunteer, an item or a serialised unit. `code` may be empty. */
export interface LabelTarget {
  uuid: string;
  name: string;
  code: string;
  type: LabelType;
}

/** "QXV:1:<kind>:<uuid>": kind "c" for a renter, "i" for an item, "v" for anything else. */
export function scanCodeFor(target: Pick<LabelTarget, 'uuid' | 'type'>): string {
  const kind = target.type === 'renter' ? 'c' : target.type === 'item' ? 'i' : 'v';
  return `QXV:1:${kind}:${target.uuid.toLowerCase()}`;
}

import { normalizeScanCode } from '../../lib/scanCode';
import { getApiClient } from '../client';
import type { Item, Movement, Renter, Variant } from '../types';
import { unwrap } from '../unwrap';

export interface ActiveMovement {
  renter: Renter | null;
  remaining_quantity: number;
}

export interface ScanResult {
  found: boolean;
  type: string | null;
  item: Item | null;
  variant: Variant | null;
  movement: Movement | null;
  renter: Renter | null;
  active_movements?: ActiveMovement[];
}

/** Resolves a scanned code (cleaned and canonicalised first) on the server. */
export async function scanCode(code: string): Promise<ScanResult> {
  const { data } = await getApiClient().post('/kiosk/scan', { code: normalizeScanCode(code) });
  return unwrap<ScanResult>(data, 'found');
}

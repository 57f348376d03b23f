import { getApiClient } from '../client';
import { keyHeaders, type WriteOptions } from '../idempotency';
import { unwrap } from '../unwrap';

export interface BulkReturnEntry {
  item_id: number;
  returned_quantity: number;
  lost_quantity?: number;
  stock_movement_id?: number;
}

export interface BulkReturnResult {
  item_id: number;
  status: 'returned' | 'no_open_movement' | 'ambiguous' | 'error' | string;
  stock_movement_id: number | null;
  candidate_stock_movement_ids?: number[];
  returned_quantity?: number;
  lost_quantity?: number;
  message?: string;
}

export interface BulkReturnAnswer {
  results: BulkReturnResult[];
  count: number;
}

/** Returns many items at once, each against whichever open rental holds it. */
export async function submitBulkReturn(items: BulkReturnEntry[], options: WriteOptions = {}): Promise<BulkReturnAnswer> {
  const { data } = await getApiClient().post('/kiosk/bulk-return', { items }, { headers: keyHeaders(options.idempotencyKey) });
  return unwrap<BulkReturnAnswer>(data, 'results');
}

import { getApiClient } from '../client';
import { keyHeaders, type WriteOptions } from '../idempotency';

export interface ReturnLineInput {
  item_id: number;
  quantity: number;
  lost_quantity: number;
  damaged_quantity?: number;
  sold_quantity?: number;
  note?: string | null;
}

export interface ReturnLinesAnswer {
  id?: number;
  uuid?: string;
  status?: string;
}

export function returnLinesPath(movementKey: string | number): string {
  return `/kiosk/movements/${encodeURIComponent(String(movementKey))}/return-lines`;
}

export interface ReturnLinesBody {
  lines: ReturnLineInput[];
  /** A general remark on the return, kept with the rental's note; absent when blank. */
  note?: string;
}

/** The body exactly as `returnLines` posts it. */
export function returnLinesRequest(lines: ReturnLineInput[], note?: string): ReturnLinesBody {
  const remark = note?.trim();
  return remark ? { lines, note: remark } : { lines };
}

/** Records what came back (and what was lost) on one movement; `movementKey` is its uuid, else its id. */
export async function returnLines(
  movementKey: string | number,
  lines: ReturnLineInput[],
  options: WriteOptions & { note?: string } = {},
): Promise<ReturnLinesAnswer> {
  const { data } = await getApiClient().post(returnLinesPath(movementKey), returnLinesRequest(lines, options.note), {
    headers: keyHeaders(options.idempotencyKey),
  });
  return data as ReturnLinesAnswer;
}

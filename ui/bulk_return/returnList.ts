// The bulk-return list as plain records: one line per item, the server's outcome per item, and
// the changes the screen makes to them. Pure functions only; the screen's hook adds the calls.
import type { BulkReturnEntry, BulkReturnResult } from '../core/api/operations/submitBulkReturn';

export interface ReturnLine {
  item_id: number;
  /** Display name as first added. */
  name: string;
  code?: string | null;
  /** Units handed back, at least 1. */
  quantity: number;
  /** The rental the user chose for a tool open on several rentals. */
  stock_movement_id?: number;
}

export type ReturnStatus = 'returned' | 'no_open_movement' | 'ambiguous' | 'error';

export interface ReturnResult {
  item_id: number;
  status: ReturnStatus | string;
  message?: string;
  candidate_stock_movement_ids?: number[];
}

export interface ReturnListState {
  lines: ReturnLine[];
  /** The last submission's outcome per item; kept apart from the lines, see `addItem`. */
  results: Record<number, ReturnResult>;
  /**
   * The rentals offered for an ambiguous item. Kept after a rental is chosen (which removes the
   * item's result) so that "change" can offer the same choice again.
   */
  candidates: Record<number, number[]>;
}

export interface ItemToAdd {
  item_id: number;
  name: string;
  code?: string | null;
}

export const emptyReturnList: ReturnListState = { lines: [], results: {}, candidates: {} };

function without<T>(record: Record<number, T>, itemId: number): Record<number, T> {
  if (!(itemId in record)) return record;
  const { [itemId]: _dropped, ...rest } = record;
  return rest;
}

/** One more unit on the item's line, or a new line of 1. A result left for the item stays shown. */
export function addItem(state: ReturnListState, item: ItemToAdd): ReturnListState {
  const existing = state.lines.some((line) => line.item_id === item.item_id);
  const lines = existing
    ? state.lines.map((line) => (line.item_id === item.item_id ? { ...line, quantity: line.quantity + 1 } : line))
    : [...state.lines, { item_id: item.item_id, name: item.name, code: item.code, quantity: 1 }];
  return { ...state, lines };
}

export function setQuantity(state: ReturnListState, itemId: number, quantity: number): ReturnListState {
  const safe = Number.isFinite(quantity) ? Math.max(1, Math.trunc(quantity)) : 1;
  return { ...state, lines: state.lines.map((line) => (line.item_id === itemId ? { ...line, quantity: safe } : line)) };
}

/** Removes the line together with everything the screen knows about its item. */
export function removeLine(state: ReturnListState, itemId: number): ReturnListState {
  return {
    lines: state.lines.filter((line) => line.item_id !== itemId),
    results: without(state.results, itemId),
    candidates: without(state.candidates, itemId),
  };
}

/** The chosen rental goes on the line; the item's "ambiguous" result is done with. */
export function chooseRental(state: ReturnListState, itemId: number, rentalId: number): ReturnListState {
  return {
    ...state,
    lines: state.lines.map((line) => (line.item_id === itemId ? { ...line, stock_movement_id: rentalId } : line)),
    results: without(state.results, itemId),
  };
}

/** What is posted: one entry per line in list order; `stock_movement_id` only when chosen. */
export function toEntries(lines: ReturnLine[]): BulkReturnEntry[] {
  return lines.map((line) => {
    const entry: BulkReturnEntry = { item_id: line.item_id, returned_quantity: line.quantity };
    if (line.stock_movement_id !== undefined) entry.stock_movement_id = line.stock_movement_id;
    return entry;
  });
}

/** The server's results by item, cleaned of anything the screen does not use. */
export function readResults(answer: readonly BulkReturnResult[]): Record<number, ReturnResult> {
  const results: Record<number, ReturnResult> = {};
  for (const result of answer) {
    const itemId = Number(result.item_id);
    results[itemId] = {
      item_id: itemId,
      status: result.status,
      message: typeof result.message === 'string' && result.message !== '' ? result.message : undefined,
      candidate_stock_movement_ids: Array.isArray(result.candidate_stock_movement_ids)
        ? result.candidate_stock_movement_ids.map(Number)
        : undefined,
    };
  }
  return results;
}

/**
 * ok: results "returned"; fail: every other result, and every sent line the answer says nothing
 * about (it was not confirmed either).
 */
export function summarise(sent: readonly ReturnLine[], results: Record<number, ReturnResult>): { ok: number; fail: number } {
  const all = Object.values(results);
  const ok = all.filter((result) => result.status === 'returned').length;
  const unanswered = sent.filter((line) => !(line.item_id in results)).length;
  return { ok, fail: all.length - ok + unanswered };
}

/**
 * The list after a submission of `sent`: lines confirmed "returned" leave it, every other line
 * stays and shows its result. Scans keep arriving while a submission runs, so `current` may hold
 * lines that were not sent (they stay as they are) and a returned line whose quantity grew
 * meanwhile keeps the units that were not sent.
 */
export function afterSubmission(
  current: ReturnListState,
  sent: readonly ReturnLine[],
  results: Record<number, ReturnResult>,
): ReturnListState {
  const sentQuantity = new Map(sent.map((line) => [line.item_id, line.quantity]));
  const lines: ReturnLine[] = [];
  for (const line of current.lines) {
    const returnedUnits = results[line.item_id]?.status === 'returned' ? sentQuantity.get(line.item_id) : undefined;
    if (returnedUnits === undefined) lines.push(line);
    else if (line.quantity > returnedUnits) lines.push({ ...line, quantity: line.quantity - returnedUnits });
  }
  const { fail } = summarise(sent, results);
  const kept: Record<number, ReturnResult> = {};
  if (fail > 0) {
    for (const [id, result] of Object.entries(results)) {
      // Units scanned while the list was being sent are still to return: no "returned" mark on them.
      if (result.status === 'returned' && lines.some((line) => line.item_id === Number(id))) continue;
      kept[Number(id)] = result;
    }
  }
  const candidates: Record<number, number[]> = {};
  for (const line of lines) {
    const offered = kept[line.item_id]?.candidate_stock_movement_ids ?? current.candidates[line.item_id];
    if (offered) candidates[line.item_id] = offered;
  }
  return { lines, results: kept, candidates };
}

/** The rentals to offer for an item: its "ambiguous" result's, else those offered before. */
export function candidateIdsFor(state: ReturnListState, itemId: number): number[] {
  return state.results[itemId]?.candidate_stock_movement_ids ?? state.candidates[itemId] ?? [];
}

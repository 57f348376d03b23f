// The bulk-return list as plain records: one line per item and rental, the server's outcome per
// line, and the changes the screen makes to them. Pure functions only; the screen's hook adds the
// calls.
import type { BulkReturnEntry, BulkReturnResult } from '../core/api/operations/submitBulkReturn';

export interface ReturnUnit {
  id: number;
  code: string;
}

export interface ReturnLine {
  item_id: number;
  /** Display name as first added. */
  name: string;
  code?: string | null;
  /** Units handed back, at least 1. */
  quantity: number;
  /** The rental the units go back to: known from a scanned unit, or chosen by the user. */
  stock_movement_id?: number;
  /** Who holds that rental, when known. */
  renter_name?: string;
  /** Serialised units scanned onto this line; each counts once. */
  units?: ReturnUnit[];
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
  /** The last submission's outcome per line key; kept apart from the lines, see `addItem`. */
  results: Record<string, ReturnResult>;
  /**
   * The rentals the server offered for an ambiguous item. Kept after a rental is chosen (which
   * removes the line's result) so that "change" can offer the same choice again.
   */
  candidates: Record<number, number[]>;
}

export interface ItemToAdd {
  item_id: number;
  name: string;
  code?: string | null;
  /** The rental holding the scanned unit: the units go back to that very rental. */
  rental?: { id: number; renter_name?: string };
  unit?: ReturnUnit;
}

export const emptyReturnList: ReturnListState = { lines: [], results: {}, candidates: {} };

/**
 * A line is one entry of the submission: an item, and the rental when one is known. Two units of
 * one item out on two rentals make two lines, each returned to its own rental.
 */
export function lineKey(line: { item_id: number; stock_movement_id?: number }): string {
  return line.stock_movement_id === undefined ? String(line.item_id) : `${line.item_id}@${line.stock_movement_id}`;
}

export function keyOfAdded(item: ItemToAdd): string {
  return lineKey({ item_id: item.item_id, stock_movement_id: item.rental?.id });
}

export function hasUnit(state: Pick<ReturnListState, 'lines'>, unitId: number): boolean {
  return state.lines.some((line) => line.units?.some((unit) => unit.id === unitId));
}

function without<K extends string | number, T>(record: Record<K, T>, key: K): Record<K, T> {
  if (!(key in record)) return record;
  const rest = { ...record };
  delete rest[key];
  return rest;
}

/**
 * One more unit on the line for the item (and rental), or a new line of 1. A result left for
 * that line stays shown. A unit already listed is not counted again.
 */
export function addItem(state: ReturnListState, item: ItemToAdd): ReturnListState {
  if (item.unit && hasUnit(state, item.unit.id)) return state;
  const key = keyOfAdded(item);
  const units = item.unit ? [item.unit] : undefined;
  const existing = state.lines.some((line) => lineKey(line) === key);
  const lines = existing
    ? state.lines.map((line) =>
        lineKey(line) === key
          ? { ...line, quantity: line.quantity + 1, ...(units && { units: [...(line.units ?? []), ...units] }) }
          : line,
      )
    : [
        ...state.lines,
        {
          item_id: item.item_id,
          name: item.name,
          code: item.code,
          quantity: 1,
          ...(item.rental && { stock_movement_id: item.rental.id, renter_name: item.rental.renter_name }),
          ...(units && { units }),
        },
      ];
  return { ...state, lines };
}

export function setQuantity(state: ReturnListState, key: string, quantity: number): ReturnListState {
  const safe = Number.isFinite(quantity) ? Math.max(1, Math.trunc(quantity)) : 1;
  return { ...state, lines: state.lines.map((line) => (lineKey(line) === key ? { ...line, quantity: safe } : line)) };
}

/** Removes the line with its result; the item's offered rentals go with its last line. */
export function removeLine(state: ReturnListState, key: string): ReturnListState {
  const removed = state.lines.find((line) => lineKey(line) === key);
  if (!removed) return state;
  const lines = state.lines.filter((line) => line !== removed);
  const itemStays = lines.some((line) => line.item_id === removed.item_id);
  return {
    lines,
    results: without(state.results, key),
    candidates: itemStays ? state.candidates : without(state.candidates, removed.item_id),
  };
}

/**
 * The chosen rental goes on the line and the line's result is done with. A line already listed
 * for that item and rental takes the units over, so each rental gets one entry.
 */
export function chooseRental(
  state: ReturnListState,
  key: string,
  rental: { id: number; renter_name?: string },
): ReturnListState {
  const line = state.lines.find((l) => lineKey(l) === key);
  if (!line) return state;
  const moved: ReturnLine = { ...line, stock_movement_id: rental.id, renter_name: rental.renter_name };
  const newKey = lineKey(moved);
  if (newKey === key) return { ...state, lines: state.lines.map((l) => (l === line ? moved : l)), results: without(state.results, key) };
  const target = state.lines.find((l) => lineKey(l) === newKey);
  const lines = target
    ? state.lines
        .filter((l) => l !== line)
        .map((l) =>
          l === target
            ? { ...target, quantity: target.quantity + line.quantity, units: mergeUnits(target.units, line.units) }
            : l,
        )
    : state.lines.map((l) => (l === line ? moved : l));
  return { ...state, lines, results: without(without(state.results, key), newKey) };
}

function mergeUnits(a: ReturnUnit[] | undefined, b: ReturnUnit[] | undefined): ReturnUnit[] | undefined {
  if (!a && !b) return undefined;
  return [...(a ?? []), ...(b ?? [])];
}

/** What is posted: one entry per line in list order; `stock_movement_id` only when known. */
export function toEntries(lines: readonly ReturnLine[]): BulkReturnEntry[] {
  return lines.map((line) => {
    const entry: BulkReturnEntry = { item_id: line.item_id, returned_quantity: line.quantity };
    if (line.stock_movement_id !== undefined) entry.stock_movement_id = line.stock_movement_id;
    return entry;
  });
}

/**
 * The server's results by line key. The answer has one result per entry, in order, but an item
 * may have several entries: each result goes to the first sent line of its item not yet
 * answered, preferring the line of the rental the result names.
 */
export function readResults(answer: readonly BulkReturnResult[], sent: readonly ReturnLine[]): Record<string, ReturnResult> {
  const results: Record<string, ReturnResult> = {};
  const open = [...sent];
  for (const result of answer) {
    const itemId = Number(result.item_id);
    const rentalId = result.stock_movement_id == null ? undefined : Number(result.stock_movement_id);
    const ofItem = open.filter((line) => line.item_id === itemId);
    const line = ofItem.find((l) => rentalId !== undefined && l.stock_movement_id === rentalId) ?? ofItem[0];
    if (!line) continue;
    open.splice(open.indexOf(line), 1);
    results[lineKey(line)] = {
      item_id: itemId,
      status: result.status,
      message: typeof result.message === 'string' && result.message !== '' ? result.message : undefined,
      // Only an "ambiguous" answer offers rentals; other results may carry an empty list.
      candidate_stock_movement_ids:
        Array.isArray(result.candidate_stock_movement_ids) && result.candidate_stock_movement_ids.length > 0
          ? result.candidate_stock_movement_ids.map(Number)
          : undefined,
    };
  }
  return results;
}

/** ok: lines confirmed "returned"; fail: every other sent line, answered or not. */
export function summarise(sent: readonly ReturnLine[], results: Record<string, ReturnResult>): { ok: number; fail: number } {
  const ok = sent.filter((line) => results[lineKey(line)]?.status === 'returned').length;
  return { ok, fail: sent.length - ok };
}

/** `lines` less `taken`: a taken line leaves, or keeps only the units added to it since. */
function subtract(lines: readonly ReturnLine[], taken: readonly ReturnLine[]): ReturnLine[] {
  const takenLines = new Map(taken.map((line) => [lineKey(line), line]));
  const left: ReturnLine[] = [];
  for (const line of lines) {
    const gone = takenLines.get(lineKey(line));
    if (!gone) left.push(line);
    else if (line.quantity > gone.quantity) {
      const goneUnits = new Set(gone.units?.map((unit) => unit.id));
      const units = line.units?.filter((unit) => !goneUnits.has(unit.id));
      left.push({ ...line, quantity: line.quantity - gone.quantity, units: units?.length ? units : undefined });
    }
  }
  return left;
}

/**
 * The list once `sent`, left without an answer, is held apart: what was sent leaves it, with the
 * outcomes shown on it, and what was scanned since stays as the next list.
 */
export function withoutSent(current: ReturnListState, sent: readonly ReturnLine[]): ReturnListState {
  const sentKeys = sent.map(lineKey);
  return {
    ...current,
    lines: subtract(current.lines, sent),
    results: Object.fromEntries(Object.entries(current.results).filter(([key]) => !sentKeys.includes(key))),
  };
}

/** The list with `sent`, held apart until now, back at its head; a line of the same key takes its units. */
export function withSentBack(current: ReturnListState, sent: readonly ReturnLine[]): ReturnListState {
  let lines = [...sent];
  for (const line of current.lines) {
    const key = lineKey(line);
    const same = lines.find((l) => lineKey(l) === key);
    lines = same
      ? lines.map((l) =>
          l === same ? { ...same, quantity: same.quantity + line.quantity, units: mergeUnits(same.units, line.units) } : l,
        )
      : [...lines, line];
  }
  return { ...current, lines };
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
  results: Record<string, ReturnResult>,
): ReturnListState {
  const lines = subtract(
    current.lines,
    sent.filter((line) => results[lineKey(line)]?.status === 'returned'),
  );
  const { fail } = summarise(sent, results);
  const kept: Record<string, ReturnResult> = {};
  if (fail > 0) {
    for (const [key, result] of Object.entries(results)) {
      // Units scanned while the list was being sent are still to return: no "returned" mark on them.
      if (result.status === 'returned' && lines.some((line) => lineKey(line) === key)) continue;
      kept[key] = result;
    }
  }
  const candidates: Record<number, number[]> = {};
  for (const line of lines) {
    const offered = kept[lineKey(line)]?.candidate_stock_movement_ids ?? current.candidates[line.item_id];
    if (offered?.length) candidates[line.item_id] = offered;
  }
  return { lines, results: kept, candidates };
}

/** The rentals the server offered for the line's item; empty when it never did. */
export function candidateIdsFor(state: ReturnListState, key: string): number[] {
  const line = state.lines.find((l) => lineKey(l) === key);
  if (!line) return [];
  return state.results[key]?.candidate_stock_movement_ids ?? state.candidates[line.item_id] ?? [];
}

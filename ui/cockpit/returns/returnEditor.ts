// The return editor's line states and the rules its controls keep: every count is at least 0 and
// returned + lost + kept never exceeds the units still out on the line.
import type { OpenRental, OpenRentalItem } from '../../core/api/operations/getOpenRentals';
import type { ReturnLineInput } from '../../core/api/operations/returnLines';
import type { WriteSummary } from '../../core/lib/writeSummary';
import type { ReturnLineField, ReturnLineState } from '../flowTypes';

export type CountField = Exclude<ReturnLineField, 'damage_note'>;

export const COUNT_FIELDS: readonly CountField[] = ['returned_quantity', 'lost_quantity', 'kept_quantity'];

/**
 * Units still out on a rental line. The server keeps a line's `quantity` as lent and counts what
 * came back or was lost by earlier (partial) returns apart, so those are taken off.
 */
export function unitsOut(item: OpenRentalItem): number {
  return Math.max(0, item.quantity - (item.returned_quantity ?? 0) - (item.lost_quantity ?? 0));
}

/**
 * One state per line the renter still has to bring back, everything marked returned. Consumables
 * are not expected back, and lines already settled by an earlier return have nothing left to count.
 */
export function buildReturnStates(rental: OpenRental): ReturnLineState[] {
  return rental.items
    .filter((item) => !item.is_consumable && unitsOut(item) > 0)
    .map((item) => {
      const total = unitsOut(item);
      return {
        item_id: item.item_id,
        name: item.name,
        total_quantity: total,
        returned_quantity: total,
        lost_quantity: 0,
        damaged_quantity: 0,
        sold_quantity: 0,
        kept_quantity: 0,
        is_consumable: false,
      };
    });
}

/** The highest value `field` may take with the line's other two counts as they are. */
export function stepperMax(line: ReturnLineState, field: CountField): number {
  const others = COUNT_FIELDS.filter((other) => other !== field).reduce((sum, other) => sum + line[other], 0);
  return Math.max(0, line.total_quantity - others);
}

function wholeCount(value: number | string): number {
  const n = typeof value === 'number' ? value : Number.parseInt(value, 10);
  return Number.isFinite(n) ? Math.max(0, Math.trunc(n)) : 0;
}

function replaceLine(states: ReturnLineState[], index: number, line: ReturnLineState): ReturnLineState[] {
  return states.map((state, i) => (i === index ? line : state));
}

/** Sets one field of one line; a count is clamped so the line's counts still fit in its total. */
export function updateLine(
  states: ReturnLineState[],
  index: number,
  field: ReturnLineField,
  value: number | string,
): ReturnLineState[] {
  const line = states[index];
  if (!line) return states;
  if (field === 'damage_note') return replaceLine(states, index, { ...line, damage_note: String(value) });
  const next = Math.min(wholeCount(value), stepperMax(line, field));
  return replaceLine(states, index, { ...line, [field]: next });
}

/** On a one-unit line the three outcomes exclude each other: `which` takes the unit. */
export function setSingleUnit(states: ReturnLineState[], index: number, which: CountField): ReturnLineState[] {
  const line = states[index];
  if (!line) return states;
  return replaceLine(states, index, {
    ...line,
    returned_quantity: which === 'returned_quantity' ? 1 : 0,
    lost_quantity: which === 'lost_quantity' ? 1 : 0,
    kept_quantity: which === 'kept_quantity' ? 1 : 0,
  });
}

/** A partial return leaves the rental open: some line has units the renter keeps for now. */
export function isPartialReturn(states: ReturnLineState[]): boolean {
  return states.some((line) => line.kept_quantity > 0);
}

/** The lines as the server's return-lines operation takes them; kept units are not sent. */
export function returnLinesBody(states: ReturnLineState[]): ReturnLineInput[] {
  return states.map((line) => {
    const note = line.damage_note?.trim() ?? '';
    return {
      item_id: line.item_id,
      quantity: line.returned_quantity,
      lost_quantity: line.lost_quantity,
      damaged_quantity: line.damaged_quantity,
      sold_quantity: line.sold_quantity,
      note: note === '' ? null : note,
    };
  });
}

/** How the server addresses a rental: its uuid, or its id when it has none. */
export function rentalRef(rental: Pick<OpenRental, 'id' | 'uuid'>): string {
  return rental.uuid ? rental.uuid : String(rental.id);
}

/** What a return records, in the operator's terms: each line's units back or lost. */
export function returnSummary(
  rental: OpenRental,
  lines: readonly ReturnLineInput[],
  names: ReadonlyMap<number, string>,
  renter: { id: number; name: string } | null,
): WriteSummary {
  const holder = rental.renter ?? renter;
  const summary: WriteSummary = {
    kind: 'return',
    rentalId: rental.id,
    items: lines.map((line) => ({
      name: names.get(line.item_id) ?? rental.items.find((item) => item.item_id === line.item_id)?.name ?? '',
      quantity: line.quantity + line.lost_quantity,
      itemId: line.item_id,
    })),
  };
  if (holder) {
    summary.renterId = holder.id;
    summary.renterName = holder.name;
  }
  return summary;
}

import { getApiClient } from '../client';
import type { Movement, MovementLine, Paginated, Renter } from '../types';
import { getItemSummary } from './getItemSummary';

export interface OpenRentalItem {
  item_id: number;
  name: string;
  code?: string | null;
  quantity: number;
  returned_quantity: number;
  lost_quantity: number;
  is_consumable: boolean;
}

export interface OpenRental {
  id: number;
  uuid?: string | null;
  status: string;
  note: string | null;
  expected_return_at: string | null;
  created_at: string;
  renter: Renter | null;
  items: OpenRentalItem[];
}

const OPEN_STATUSES = ['draft', 'ongoing', 'overdue'] as const;
const UNNAMED_PREFIX = 'Item #';

function toItem(line: MovementLine): OpenRentalItem {
  const baseName = line.item?.name || line.name || `${UNNAMED_PREFIX}${line.item_id}`;
  const variantLabel = line.variant?.serial_number || line.variant?.code;
  const item: OpenRentalItem = {
    item_id: line.item_id,
    name: variantLabel ? `${baseName} — ${variantLabel}` : baseName,
    quantity: line.quantity,
    returned_quantity: line.returned_quantity,
    lost_quantity: line.lost_quantity,
    is_consumable: Boolean(line.item?.is_consumable ?? line.is_consumable ?? false),
  };
  const code = line.item?.code ?? line.code;
  if (code !== undefined) item.code = code;
  return item;
}

function toRental(movement: Movement): OpenRental {
  return {
    id: movement.id,
    uuid: movement.uuid,
    status: movement.status,
    note: movement.note,
    expected_return_at: movement.expected_return_at,
    created_at: movement.created_at,
    renter: movement.renter,
    items: (movement.lines ?? []).map(toItem),
  };
}

/** Lines the server sent without a name get the name (and missing code) of their item. */
async function fillInNames(rentals: OpenRental[]): Promise<void> {
  const unnamed = rentals.flatMap((rental) => rental.items).filter((item) => item.name.startsWith(UNNAMED_PREFIX));
  const ids = [...new Set(unnamed.map((item) => item.item_id))];
  if (ids.length === 0) return;
  const found = new Map((await Promise.all(ids.map(getItemSummary))).map((summary, index) => [ids[index], summary]));
  for (const item of unnamed) {
    const summary = found.get(item.item_id);
    if (!summary) continue;
    item.name = summary.name;
    item.code = item.code ?? summary.code;
    item.is_consumable = item.is_consumable || summary.is_consumable;
  }
}

/**
 * The rentals still open (draft, ongoing or overdue), each listed once, in that status order.
 * Only the first page of each status is read. `extra` goes along as query parameters.
 */
export async function getOpenRentals(extra: Record<string, unknown> = {}): Promise<OpenRental[]> {
  const { status: _ignored, ...others } = extra;
  const client = getApiClient();
  const pages = await Promise.all(
    OPEN_STATUSES.map((status) => client.get<Paginated<Movement>>('/movements', { params: { status, ...others } })),
  );
  const seen = new Set<string>();
  const kept: Movement[] = [];
  for (const { data } of pages) {
    for (const movement of data.data ?? []) {
      // Sales and consumptions are not expected back, whatever their status.
      if (movement.kind && movement.kind !== 'rental') continue;
      const identity = movement.uuid || String(movement.id);
      if (seen.has(identity)) continue;
      seen.add(identity);
      kept.push(movement);
    }
  }
  const rentals = kept.map(toRental);
  await fillInNames(rentals);
  return rentals;
}

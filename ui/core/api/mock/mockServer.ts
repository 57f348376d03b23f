// In-memory stand-in for the inventory server: a small festival's renters, items and one
// open rental, so the whole UI can be run in a plain browser with a "mock://" base URL. Its
// faults stand for a server out of reach or one that refuses some writes for good.
import type { Item, ItemType, Movement, MovementLine, Paginated, Renter } from '../types';

export const MOCK_FESTIVAL_URL = 'mock://festival';

export interface MockRequest {
  method?: string;
  /** Path relative to the base URL; a query string in it is read as parameters too. */
  path: string;
  params?: Record<string, unknown>;
  body?: unknown;
}

export interface MockAnswer {
  status: number;
  data: unknown;
}

/**
 * A failed mock request; `status` is set when it stands for an answer (a record not found, a
 * write refused). `code` is the failure's as the HTTP client names it.
 */
export class MockFailure extends Error {
  constructor(
    message: string,
    readonly status?: number,
    readonly code: 'ERR_BAD_REQUEST' | 'ERR_NETWORK' = 'ERR_BAD_REQUEST',
  ) {
    super(message);
    this.name = 'MockFailure';
  }
}

export interface MockFaults {
  /** No request gets an answer, as when the server is out of reach. */
  unreachable?: boolean;
  /** Writes refused for good, by "METHOD /path" (the path as sent), with the refusal's message: a 422 answer. */
  refusals?: Record<string, string>;
}

let faults: MockFaults = {};

/** Sets the faults every request meets from now on (none by default). */
export function setMockFaults(next: MockFaults): void {
  faults = { ...next };
}

interface Dataset {
  renters: Renter[];
  categories: ItemType[];
  items: Item[];
  movements: Movement[];
  nextItemId: number;
  nextMovementId: number;
  nextRenterId: number;
}

let dataset: Dataset | null = null;

export interface MockAdditions {
  renters?: Renter[];
  items?: Item[];
  /** Put before the dataset's own movements, as newer ones. */
  movements?: Movement[];
}

const additions: MockAdditions[] = [];

function add(db: Dataset, more: MockAdditions): void {
  const { renters = [], items = [], movements = [] } = structuredClone(more);
  db.renters.push(...renters);
  db.items.push(...items);
  db.movements.unshift(...movements);
}

/**
 * Adds records to the dataset, now and each time it starts over (the browser tests give the
 * screens more to show).
 */
export function addToMockServer(more: MockAdditions): void {
  additions.push(more);
  if (dataset) add(dataset, more);
}

function createDataset(): Dataset {
  const renters: Renter[] = [
    { id: 1, uuid: 'renter-1', name: 'Magasin Festival' },
    { id: 2, uuid: 'renter-2', name: 'Equipe Cuisine' },
    { id: 3, uuid: 'renter-3', name: 'Equipe Scene' },
  ];
  const item = (id: number, name: string, code: string, category: string, quantity: number, available: number, consumable: boolean): Item => ({
    id,
    uuid: `item-${id}`,
    name,
    code,
    category,
    quantity,
    available_quantity: available,
    is_consumable: consumable,
  });
  return {
    renters,
    categories: [
      { id: 1, uuid: 'cat-1', name: 'Logistique' },
      { id: 2, uuid: 'cat-2', name: 'Communication' },
    ],
    items: [
      item(101, 'Caisse magasin', 'ITM-MAG-001', 'Logistique', 4, 3, false),
      item(102, 'Talkie festival', 'ITM-TLK-002', 'Communication', 12, 12, false),
      item(103, 'Rouleau gaffer', 'ITM-GAF-003', 'Logistique', 30, 30, true),
    ],
    movements: [
      {
        id: 5001,
        uuid: 'mov-5001',
        kind: 'rental',
        status: 'ongoing',
        note: null,
        expected_return_at: null,
        created_at: new Date().toISOString(),
        renter: renters[0],
        lines: [
          {
            item_id: 101,
            quantity: 1,
            returned_quantity: 0,
            lost_quantity: 0,
            name: 'Caisse magasin',
            code: 'ITM-MAG-001',
            is_consumable: false,
          },
        ],
      },
    ],
    nextItemId: 104,
    nextMovementId: 5002,
    nextRenterId: 4,
  };
}

/** Creates the dataset once; later calls keep the current one. */
export function initMockServer(): void {
  if (!dataset) reseedMockServer();
}

/** Starts over from the initial dataset. */
export function reseedMockServer(): void {
  const fresh = createDataset();
  for (const more of additions) add(fresh, more);
  dataset = fresh;
}

function data(): Dataset {
  initMockServer();
  return dataset!;
}

/** Renews the festival dataset when its renter list has been emptied. */
export function refreshMockServerFor(baseUrl: string | undefined): void {
  if (baseUrl === MOCK_FESTIVAL_URL && data().renters.length === 0) reseedMockServer();
}

function envelope<T>(list: T[], emptyPerPage: number): Paginated<T> {
  const empty = list.length === 0;
  return {
    data: list,
    current_page: 1,
    per_page: empty ? emptyPerPage : list.length,
    total: list.length,
    last_page: 1,
    from: empty ? null : 1,
    to: empty ? null : list.length,
  };
}

function text(value: unknown): string {
  return value === undefined || value === null ? '' : String(value);
}

function numberOr(value: unknown, fallback: number): number {
  const number = Number(value);
  return value === undefined || value === null || value === '' || Number.isNaN(number) ? fallback : number;
}

const remaining = (line: MovementLine) => line.quantity - line.returned_quantity - line.lost_quantity;

function readBody(body: unknown): Record<string, unknown> {
  let value = body;
  if (typeof value === 'string') {
    try {
      value = JSON.parse(value);
    } catch {
      value = undefined;
    }
  }
  return typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
}

function list(value: unknown): Record<string, unknown>[] {
  return Array.isArray(value) ? value.filter((entry) => typeof entry === 'object' && entry !== null) : [];
}

const ok = (body: unknown, status = 200): MockAnswer => ({ status, data: body });

/** Answers one request from the dataset, or throws a MockFailure. */
export function handleMockRequest(request: MockRequest): MockAnswer {
  const db = data();
  const method = (request.method ?? 'get').toLowerCase();
  const [path, queryString] = request.path.split('?', 2);
  if (faults.unreachable) throw new MockFailure('Network Error', undefined, 'ERR_NETWORK');
  const refusal = faults.refusals?.[`${method.toUpperCase()} ${path}`];
  if (refusal !== undefined) throw new MockFailure(refusal, 422);
  const params: Record<string, unknown> = { ...Object.fromEntries(new URLSearchParams(queryString ?? '')), ...request.params };
  const body = readBody(request.body);
  const findItem = (id: unknown) => db.items.find((item) => item.id === Number(id));

  if (method === 'get' && path === '/renters') {
    const search = text(params.search).trim().toLowerCase();
    const found = db.renters.filter((renter) => renter.name.toLowerCase().includes(search));
    return ok(envelope(found.slice(0, numberOr(params.per_page, 10)), 10));
  }

  if (method === 'post' && path === '/renters') {
    const id = db.nextRenterId++;
    const renter: Renter = { id, uuid: `renter-${id}`, name: text(body.name) || 'Nouveau benevole' };
    db.renters.push(renter);
    return ok({ data: renter }, 201);
  }

  if (method === 'get' && path === '/item-types') {
    const count = db.categories.length;
    return ok({ ...envelope(db.categories, 10), per_page: count, total: count, from: 1, to: count });
  }

  if (method === 'post' && path === '/items') {
    const id = db.nextItemId++;
    const quantity = numberOr(body.quantity, 1);
    const item: Item = {
      id,
      uuid: `item-${id}`,
      name: text(body.name),
      code: text(body.code) || `ITM-MOCK-${id}`,
      category: db.categories.find((category) => category.id === Number(body.category_id))?.name ?? 'Logistique',
      quantity,
      available_quantity: quantity,
      is_consumable: (body.is_consumable as boolean | undefined) ?? false,
      type: body.type as string | undefined,
    };
    db.items.unshift(item);
    return ok({ data: item }, 201);
  }

  if (method === 'get' && path === '/kiosk/search') {
    const query = text(params.q).trim();
    const needle = query.toLowerCase();
    const kept =
      query === '*'
        ? db.items
        : db.items.filter((item) => item.name.toLowerCase().includes(needle) || text(item.code).toLowerCase().includes(needle));
    const results = kept.map((item) => ({
      type: 'item',
      id: item.id,
      item_id: item.id,
      uuid: item.uuid,
      name: item.name,
      code: item.code,
      available_quantity: item.available_quantity,
      is_consumable: item.is_consumable,
      category: item.category,
    }));
    return ok({ results, count: results.length });
  }

  if (method === 'post' && path === '/kiosk/scan') {
    const code = text(body.code).trim().toLowerCase();
    const item = db.items.find((candidate) => text(candidate.code).toLowerCase() === code) ?? null;
    return ok({ found: item !== null, type: 'item', item, variant: null, movement: null, renter: null });
  }

  if (method === 'get' && path === '/movements') {
    const status = text(params.status);
    const renterId = params.renter_id === undefined || params.renter_id === null ? undefined : Number(params.renter_id);
    const found = db.movements.filter(
      (movement) => (!status || movement.status === status) && (renterId === undefined || movement.renter?.id === renterId),
    );
    return ok(envelope(found, 50));
  }

  if (method === 'post' && path === '/kiosk/movements') {
    const renter = db.renters.find((candidate) => candidate.id === Number(body.renter_id ?? Number.NaN)) ?? null;
    const lines: MovementLine[] = list(body.lines).map((line) => {
      const item = findItem(line.item_id);
      if (!item) throw new MockFailure(`Item ${text(line.item_id)} not found`, 404);
      const quantity = numberOr(line.quantity, 0);
      item.available_quantity = Math.max(0, item.available_quantity - quantity);
      return {
        item_id: item.id,
        quantity,
        returned_quantity: 0,
        lost_quantity: 0,
        name: item.name,
        code: item.code,
        is_consumable: item.is_consumable,
      };
    });
    const id = db.nextMovementId++;
    const movement: Movement = {
      id,
      uuid: `mov-${id}`,
      kind: text(body.kind),
      status: text(body.status) || 'ongoing',
      note: (body.note as string | undefined) ?? null,
      expected_return_at: (body.expected_return_at as string | undefined) ?? null,
      created_at: new Date().toISOString(),
      renter,
      lines,
    };
    db.movements.unshift(movement);
    const { uuid, kind, status, created_at } = movement;
    return ok({ id, uuid, kind, status, created_at }, 201);
  }

  if (method === 'post' && path.startsWith('/kiosk/movements/') && path.endsWith('/return-lines')) {
    const key = path.slice('/kiosk/movements/'.length, -'/return-lines'.length);
    const movement = db.movements.find((candidate) => candidate.uuid === key);
    if (!movement) throw new MockFailure(`Movement ${key} not found`, 404);
    const lines = movement.lines ?? [];
    for (const entry of list(body.lines)) {
      if (entry.item_id === undefined || entry.item_id === null) continue;
      const line = lines.find((candidate) => candidate.item_id === Number(entry.item_id));
      if (!line) continue;
      const returned = numberOr(entry.quantity, 0);
      line.returned_quantity += returned;
      line.lost_quantity += numberOr(entry.lost_quantity, 0);
      const item = findItem(line.item_id);
      if (item) item.available_quantity += returned;
    }
    if (lines.every((line) => remaining(line) <= 0)) movement.status = 'finished';
    return ok({ id: movement.id, uuid: movement.uuid, status: movement.status });
  }

  // A tool out on several rentals goes back to the one named, else the answer offers them all.
  if (method === 'post' && path === '/kiosk/bulk-return') {
    const results = list(body.items).map((entry) => {
      const itemId = Number(entry.item_id);
      const returned = numberOr(entry.returned_quantity, 0);
      const holders = db.movements.filter(
        (candidate) =>
          candidate.status !== 'finished' &&
          (candidate.lines ?? []).some((line) => line.item_id === itemId && remaining(line) > 0),
      );
      const named = entry.stock_movement_id === undefined || entry.stock_movement_id === null ? undefined : Number(entry.stock_movement_id);
      const movement = named === undefined ? holders[0] : holders.find((candidate) => candidate.id === named);
      if (!movement) return { item_id: entry.item_id, status: 'no_open_movement', stock_movement_id: null };
      if (named === undefined && holders.length > 1) {
        const candidates = holders.map((candidate) => candidate.id).sort((a, b) => a - b);
        return { item_id: entry.item_id, status: 'ambiguous', stock_movement_id: null, candidate_stock_movement_ids: candidates };
      }
      const lines = movement.lines ?? [];
      const line = lines.find((candidate) => candidate.item_id === itemId && remaining(candidate) > 0)!;
      line.returned_quantity += returned;
      const item = findItem(itemId);
      if (item) item.available_quantity += returned;
      if (lines.every((candidate) => remaining(candidate) <= 0)) movement.status = 'finished';
      return {
        item_id: entry.item_id,
        status: 'returned',
        stock_movement_id: movement.id,
        returned_quantity: entry.returned_quantity,
        lost_quantity: entry.lost_quantity ?? 0,
      };
    });
    return ok({ results, count: results.length });
  }

  throw new MockFailure(`Unhandled mock route: ${method.toUpperCase()} ${path}`);
}

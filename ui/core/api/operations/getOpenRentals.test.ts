import { afterEach, beforeEach, expect, it } from 'vitest';
import { bindApiConfig } from '../client';
import { failureOf, installFakeShell, jsonReply, removeFakeShell } from '../testing/fakeShell';
import { getOpenRentals } from './getOpenRentals';

const renter = { id: 4, uuid: 'r-4', name: 'Equipe Son' };
const line = (item_id: number, extra: object = {}) => ({ item_id, quantity: 2, returned_quantity: 1, lost_quantity: 0, ...extra });
const movement = (id: number, uuid: string | null, status: string, lines?: object[]) => ({
  id,
  uuid,
  kind: 'rental',
  status,
  note: null,
  expected_return_at: null,
  created_at: '2025-06-01T10:00:00Z',
  renter,
  ...(lines ? { lines } : {}),
});

// Item 30 is known to the server, item 40 is not (its summary fails).
const movementsByStatus: Record<string, object[]> = {
  // Sales and consumptions are sent with the same statuses but are never open rentals.
  draft: [{ ...movement(8, 'm-8', 'draft', [line(50)]), kind: 'consumption' }, movement(1, 'm-1', 'draft', [line(10, { item: { name: 'Radio', code: 'R-1', is_consumable: 0 }, variant: { serial_number: 'SN-7', code: 'V-7' } })])],
  ongoing: [
    movement(2, null, 'ongoing', [
      line(20, { name: 'Tape', code: 'T', is_consumable: true, item: { name: null } }),
      line(30, { variant: { serial_number: null, code: 'V-3' } }),
      line(40),
    ]),
    movement(1, 'm-1', 'ongoing', []),
    { ...movement(9, null, 'ongoing', [line(60)]), kind: 'sale' },
  ],
  overdue: [movement(2, null, 'overdue', []), movement(3, 'm-3', 'overdue', [line(30, { code: 'OWN' })])],
};

beforeEach(() => bindApiConfig(() => ({ apiBaseUrl: 'https://inv.example', apiToken: 't' })));
afterEach(removeFakeShell);

it('lists each open rental once, in status order, with named items; sales and consumptions are left out', async () => {
  const shell = installFakeShell((request) => {
    const url = new URL(request.url);
    if (url.pathname === '/movements') return jsonReply(200, { data: movementsByStatus[url.searchParams.get('status')!] });
    if (url.pathname === '/items/30') return jsonReply(200, { data: { id: 30, name: 'Lampe', code: 'L-30', is_consumable: 1 } });
    return jsonReply(404, { message: 'No item' });
  });

  const rentals = await getOpenRentals({ renter_id: 4, status: 'ignored' });

  expect(rentals.map((rental) => [rental.id, rental.status])).toEqual([
    [1, 'draft'],
    [2, 'ongoing'],
    [3, 'overdue'],
  ]);
  expect(rentals[0]).toEqual({
    id: 1,
    uuid: 'm-1',
    status: 'draft',
    note: null,
    expected_return_at: null,
    created_at: '2025-06-01T10:00:00Z',
    renter,
    items: [{ item_id: 10, name: 'Radio — SN-7', code: 'R-1', quantity: 2, returned_quantity: 1, lost_quantity: 0, is_consumable: false }],
  });
  expect(rentals[1].items).toEqual([
    { item_id: 20, name: 'Tape', code: 'T', quantity: 2, returned_quantity: 1, lost_quantity: 0, is_consumable: true },
    // "Item #30 — V-3" until its summary came: the whole name is replaced, variant label included.
    { item_id: 30, name: 'Lampe', code: 'L-30', quantity: 2, returned_quantity: 1, lost_quantity: 0, is_consumable: true },
    { item_id: 40, name: 'Item #40', quantity: 2, returned_quantity: 1, lost_quantity: 0, is_consumable: false },
  ]);
  expect(rentals[2].items[0]).toMatchObject({ name: 'Lampe', code: 'OWN' });

  const paths = shell.requests.map((request) => request.url.replace('https://inv.example', ''));
  expect(paths.slice(0, 3)).toEqual([
    '/movements?status=draft&renter_id=4',
    '/movements?status=ongoing&renter_id=4',
    '/movements?status=overdue&renter_id=4',
  ]);
  // One summary request per unnamed item, however many lines carry it.
  expect(paths.slice(3).sort()).toEqual(['/items/30', '/items/40']);
});

it('fails when any of the three reads fails', async () => {
  installFakeShell((request) => (request.url.includes('status=overdue') ? { fail: 'reset' } : jsonReply(200, { data: [] })));
  await expect(failureOf(getOpenRentals())).resolves.toMatchObject({ code: 'ERR_NETWORK' });
});

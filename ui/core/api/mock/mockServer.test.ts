import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { bindApiConfig, getApiClient } from '../client';
import { failureOf } from '../testing/fakeShell';
import { handleMockRequest, MockFailure, reseedMockServer, setMockFaults, type MockRequest } from './mockServer';

beforeEach(() => reseedMockServer());

const send = (method: string, path: string, params?: Record<string, unknown>, body?: unknown) =>
  handleMockRequest({ method, path, params, body });

const names = (list: { name: string }[]) => list.map((entry) => entry.name);

describe('routes', () => {
  it.each<[string, MockRequest, number, unknown]>([
    ['renters, all', { method: 'GET', path: '/renters' }, 200, { total: 3, per_page: 3, from: 1, to: 3, current_page: 1, last_page: 1 }],
    ['renters, search in any case', { path: '/renters', params: { search: ' EQUIPE ' } }, 200, { total: 2 }],
    ['renters, cut to per_page', { path: '/renters', params: { per_page: '1' } }, 200, { total: 1, per_page: 1, data: [{ id: 1, uuid: 'renter-1', name: 'Magasin Festival' }] }],
    ['renters, none found', { path: '/renters', params: { search: 'zzz' } }, 200, { data: [], per_page: 10, total: 0, from: null, to: null }],
    ['item types, parameters ignored', { path: '/item-types', params: { per_page: 100 } }, 200, { per_page: 2, total: 2, from: 1, to: 2, data: [{ name: 'Logistique' }, { name: 'Communication' }] }],
    ['search "*" gives every item', { path: '/kiosk/search', params: { q: '*', limit: 1 } }, 200, { count: 3 }],
    ['search by name', { path: '/kiosk/search', params: { q: 'gaffer' } }, 200, { count: 1, results: [{ type: 'item', id: 103, item_id: 103, uuid: 'item-103', code: 'ITM-GAF-003', available_quantity: 30, is_consumable: true, category: 'Logistique' }] }],
    ['search by code', { path: '/kiosk/search', params: { q: ' tlk ' } }, 200, { count: 1, results: [{ id: 102 }] }],
    ['scan in lower case', { method: 'post', path: '/kiosk/scan', body: '{"code":" itm-tlk-002 "}' }, 200, { found: true, type: 'item', item: { id: 102, name: 'Talkie festival' }, variant: null, movement: null, renter: null }],
    ['scan of an unknown code', { method: 'post', path: '/kiosk/scan', body: { code: 'NOPE' } }, 200, { found: false, type: 'item', item: null }],
    ['open movements by status', { path: '/movements', params: { status: 'ongoing', include: 'renter' } }, 200, { total: 1, data: [{ id: 5001, uuid: 'mov-5001', renter: { name: 'Magasin Festival' } }] }],
    ['movements of another status', { path: '/movements', params: { status: 'draft' } }, 200, { data: [], per_page: 50, from: null }],
    ['movements of a renter given as text', { path: '/movements?renter_id=1' }, 200, { total: 1 }],
    ['movements of a renter without any', { path: '/movements', params: { renter_id: 2 } }, 200, { total: 0 }],
    ['a new renter', { method: 'POST', path: '/renters', body: { name: 'Ana' } }, 201, { data: { id: 4, uuid: 'renter-4', name: 'Ana' } }],
    ['a new renter without a name', { method: 'POST', path: '/renters', body: {} }, 201, { data: { name: 'Nouveau benevole' } }],
    ['a new item', { method: 'POST', path: '/items', body: { name: 'Lampe', category_id: 2, quantity: 5, type: 'tool' } }, 201, { data: { id: 104, uuid: 'item-104', code: 'ITM-MOCK-104', category: 'Communication', quantity: 5, available_quantity: 5, is_consumable: false, type: 'tool' } }],
    ['a new item with its own code, unknown category', { method: 'POST', path: '/items', body: { name: 'Sac', code: 'SAC-1', category_id: 9 } }, 201, { data: { code: 'SAC-1', category: 'Logistique', quantity: 1 } }],
  ])('%s', (_case, request, status, body) => {
    const answer = handleMockRequest(request);
    expect(answer.status).toBe(status);
    expect(answer.data).toMatchObject(body as object);
  });

  it('counts renter ids on', () => {
    expect([1, 2].map(() => (send('post', '/renters', undefined, { name: 'N' }).data as { data: { uuid: string } }).data.uuid)).toEqual([
      'renter-4',
      'renter-5',
    ]);
    expect(names((send('get', '/renters').data as { data: { name: string }[] }).data)).toEqual([
      'Magasin Festival',
      'Equipe Cuisine',
      'Equipe Scene',
      'N',
      'N',
    ]);
  });

  it('puts a new item first', () => {
    send('post', '/items', undefined, { name: 'Lampe' });
    expect(names((send('get', '/kiosk/search', { q: '*' }).data as { results: { name: string }[] }).results)[0]).toBe('Lampe');
  });

  it.each([
    ['get', '/items/101', 'Unhandled mock route: GET /items/101', undefined],
    ['delete', '/renters', 'Unhandled mock route: DELETE /renters', undefined],
    ['post', '/kiosk/movements/mov-x/return-lines', 'Movement mov-x not found', 404],
    ['post', '/kiosk/movements', 'Item 999 not found', 404],
  ])('%s %s fails: %s', (method, path, message, status) => {
    const body = { kind: 'rental', renter_id: 1, lines: [{ item_id: 999, quantity: 1 }] };
    const failure = (() => {
      try {
        send(method, path, undefined, body);
      } catch (error) {
        return error as MockFailure;
      }
    })();
    expect(failure).toBeInstanceOf(MockFailure);
    expect(failure).toMatchObject({ message, status, code: 'ERR_BAD_REQUEST' });
  });
});

describe('stock through rentals and returns', () => {
  const available = (id: number) =>
    (send('get', '/kiosk/search', { q: '*' }).data as { results: { id: number; available_quantity: number }[] }).results.find(
      (item) => item.id === id,
    )!.available_quantity;
  const rent = (lines: { item_id: number; quantity: number }[], extra: object = {}) =>
    send('post', '/kiosk/movements', undefined, { kind: 'rental', renter_id: 2, lines, ...extra }).data as {
      id: number;
      uuid: string;
      status: string;
    };

  it('a rental takes stock and a full return gives it back and finishes the movement', () => {
    const created = rent([{ item_id: 101, quantity: 1 }]);
    expect(created).toMatchObject({ id: 5002, uuid: 'mov-5002', kind: 'rental', status: 'ongoing' });
    expect(available(101)).toBe(2);

    const partial = send('post', `/kiosk/movements/${created.uuid}/return-lines`, undefined, { lines: [{ item_id: 101, quantity: 0, lost_quantity: 0 }] });
    expect(partial.data).toMatchObject({ status: 'ongoing' });
    const full = send('post', `/kiosk/movements/${created.uuid}/return-lines`, undefined, { lines: [{ note: 'no id' }, { item_id: 101, quantity: 1 }] });
    expect(full.data).toEqual({ id: 5002, uuid: 'mov-5002', status: 'finished' });
    expect(available(101)).toBe(3);
  });

  it('lost units finish a line without coming back to stock', () => {
    const created = rent([{ item_id: 102, quantity: 2 }]);
    send('post', `/kiosk/movements/${created.uuid}/return-lines`, undefined, { lines: [{ item_id: 102, quantity: 1, lost_quantity: 1 }] });
    expect((send('get', '/movements', { status: 'finished' }).data as { data: { id: number }[] }).data.map((m) => m.id)).toEqual([5002]);
    expect(available(102)).toBe(11);
  });

  it('stock never drops below 0; lines before an unknown item keep their effect', () => {
    rent([{ item_id: 101, quantity: 10 }]);
    expect(available(101)).toBe(0);
    expect(() => rent([{ item_id: 103, quantity: 5 }, { item_id: 999, quantity: 1 }])).toThrow('Item 999 not found');
    expect(available(103)).toBe(25);
    expect((send('get', '/movements', { status: 'ongoing' }).data as { total: number }).total).toBe(2);
  });

  it('bulk returns go to the rental named, else to the one rental holding the tool; several holders make it ambiguous', () => {
    rent([{ item_id: 101, quantity: 1 }]); // rental 5002 holds a Caisse magasin too, beside 5001
    const bulk = (items: object[]) => (send('post', '/kiosk/bulk-return', undefined, { items }).data as { results: object[]; count: number }).results;

    expect(bulk([{ item_id: 101, returned_quantity: 1 }, { item_id: 102, returned_quantity: 1 }])).toEqual([
      { item_id: 101, status: 'ambiguous', stock_movement_id: null, candidate_stock_movement_ids: [5001, 5002] },
      { item_id: 102, status: 'no_open_movement', stock_movement_id: null },
    ]);
    expect(available(101)).toBe(2);
    expect(bulk([{ item_id: 101, returned_quantity: 1, stock_movement_id: 5001 }])).toEqual([
      { item_id: 101, status: 'returned', stock_movement_id: 5001, returned_quantity: 1, lost_quantity: 0 },
    ]);
    expect(bulk([{ item_id: 101, returned_quantity: 1, stock_movement_id: 5001 }])[0]).toMatchObject({ status: 'no_open_movement' });
    expect(bulk([{ item_id: 101, returned_quantity: 1 }])[0]).toMatchObject({ status: 'returned', stock_movement_id: 5002 });
    expect(bulk([{ item_id: 101, returned_quantity: 1 }])[0]).toMatchObject({ status: 'no_open_movement' });
    expect(available(101)).toBe(4);
    expect((send('get', '/movements', { status: 'finished' }).data as { total: number }).total).toBe(2);
  });
});

describe('as a transport', () => {
  beforeEach(() => bindApiConfig(() => ({ apiBaseUrl: 'mock://demo', apiToken: 't' })));
  afterEach(() => setMockFaults({}));

  it('answers with status text "OK" and copies of its records', async () => {
    const first = await getApiClient().post('/renters', { name: 'Ana' });
    expect(first).toMatchObject({ status: 201, statusText: 'OK', data: { data: { id: 4 } } });
    const scanned = await getApiClient().post('/kiosk/scan', { code: 'ITM-MAG-001' });
    scanned.data.item.available_quantity = -1;
    const again = await getApiClient().post('/kiosk/scan', { code: 'ITM-MAG-001' });
    expect(again.data.item.available_quantity).toBe(3);
  });

  it('fails not-found with a 404 answer and unknown routes without one', async () => {
    const notFound = await failureOf(getApiClient().post('/kiosk/movements/nope/return-lines', { lines: [] }));
    expect(notFound).toMatchObject({ code: 'ERR_BAD_REQUEST', message: 'Movement nope not found' });
    expect(notFound.response).toMatchObject({ status: 404, statusText: 'Not Found', data: { message: 'Movement nope not found' } });

    const unhandled = await failureOf(getApiClient().get('/items/101'));
    expect(unhandled).toMatchObject({ code: 'ERR_BAD_REQUEST', message: 'Unhandled mock route: GET /items/101' });
    expect(unhandled.response).toBeUndefined();
  });

  it('out of reach, answers nothing; refusing a write, answers 422 with the refusal; else as usual', async () => {
    setMockFaults({ unreachable: true });
    const unanswered = await failureOf(getApiClient().get('/renters'));
    expect(unanswered).toMatchObject({ code: 'ERR_NETWORK' });
    expect(unanswered.response).toBeUndefined();

    setMockFaults({ refusals: { 'POST /kiosk/movements': 'Caisse magasin : stock insuffisant' } });
    const refused = await failureOf(getApiClient().post('/kiosk/movements', { kind: 'rental', renter_id: 1, lines: [{ item_id: 101, quantity: 1 }] }));
    expect(refused.response).toMatchObject({ status: 422, data: { message: 'Caisse magasin : stock insuffisant' } });
    expect((await getApiClient().get('/movements', { params: { status: 'ongoing' } })).data).toMatchObject({ total: 1 });

    setMockFaults({});
    expect((await getApiClient().post('/kiosk/movements', { kind: 'rental', renter_id: 1, lines: [{ item_id: 101, quantity: 1 }] })).status).toBe(201);
  });
});

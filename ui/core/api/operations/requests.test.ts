// What each server operation sends and what it makes of the answer.
import { afterEach, beforeEach, expect, it } from 'vitest';
import { bindApiConfig } from '../client';
import { failureOf, installFakeShell, jsonReply, removeFakeShell } from '../testing/fakeShell';
import { createItem } from './createItem';
import { createMovement } from './createMovement';
import { createRenter } from './createRenter';
import { getItemTypes } from './getItemTypes';
import { getOpenRentalsWithRenter } from './getOpenRentalsWithRenter';
import { getRenterOpenRentals } from './getRenterOpenRentals';
import { returnLines } from './returnLines';
import { scanCode } from './scanCode';
import { searchItems } from './searchItems';
import { searchRenters } from './searchRenters';
import { submitBulkReturn } from './submitBulkReturn';

const B = 'https://inv.example';
const UUID = '3F2504E0-4F89-11D3-9A0C-0305E82C3301';
const renter = { id: 1, uuid: 'r-1', name: 'Ana' };

beforeEach(() => bindApiConfig(() => ({ apiBaseUrl: B, apiToken: 't' })));
afterEach(removeFakeShell);

it.each<[string, () => Promise<unknown>, unknown, [string, string, string?][], unknown]>([
  [
    'scanCode normalises the code and unwraps a wrapped answer',
    () => scanCode(`qxv;1;I;${UUID}\r`),
    { data: { found: true, type: 'item', item: { id: 5 } } },
    [['POST', `${B}/kiosk/scan`, `{"code":"QXV:1:i:${UUID.toLowerCase()}"}`]],
    { found: true, type: 'item', item: { id: 5 } },
  ],
  ['scanCode takes a bare answer as it is', () => scanCode('PER-001'), { found: false, data: 1 }, [['POST', `${B}/kiosk/scan`, '{"code":"PER-001"}']], { found: false, data: 1 }],
  ['searchItems sends "*" for a blank query', () => searchItems('   '), { data: { results: [{ id: 1 }] } }, [['GET', `${B}/kiosk/search?q=*&limit=10`]], [{ id: 1 }]],
  ['searchItems trims the query; no results gives []', () => searchItems(' tal kie ', 5), { count: 0 }, [['GET', `${B}/kiosk/search?q=tal%20kie&limit=5`]], []],
  [
    'submitBulkReturn unwraps on results',
    () => submitBulkReturn([{ item_id: 3, returned_quantity: 1 }]),
    { data: { results: [{ item_id: 3, status: 'returned' }], count: 1 } },
    [['POST', `${B}/kiosk/bulk-return`, '{"items":[{"item_id":3,"returned_quantity":1}]}']],
    { results: [{ item_id: 3, status: 'returned' }], count: 1 },
  ],
  [
    'createMovement sends "in_treatment" as "draft"',
    () => createMovement({ kind: 'rental', renter_id: 1, status: 'in_treatment', lines: [{ item_id: 2, quantity: 1 }] }),
    { id: 9, status: 'draft' },
    [['POST', `${B}/kiosk/movements`, '{"kind":"rental","renter_id":1,"status":"draft","lines":[{"item_id":2,"quantity":1}]}']],
    { id: 9, status: 'draft' },
  ],
  [
    'createMovement sends other statuses as they are',
    () => createMovement({ kind: 'sale', renter_id: null, status: 'ongoing', lines: [] }),
    { id: 10 },
    [['POST', `${B}/kiosk/movements`, '{"kind":"sale","renter_id":null,"status":"ongoing","lines":[]}']],
    { id: 10 },
  ],
  [
    'returnLines posts on the movement key',
    () => returnLines('mov-1', [{ item_id: 2, quantity: 1, lost_quantity: 0 }]),
    { id: 1, status: 'finished' },
    [['POST', `${B}/kiosk/movements/mov-1/return-lines`, '{"lines":[{"item_id":2,"quantity":1,"lost_quantity":0}]}']],
    { id: 1, status: 'finished' },
  ],
  ['searchRenters gives the envelope data', () => searchRenters('an'), { data: [renter], total: 1 }, [['GET', `${B}/renters?search=an&per_page=10`]], [renter]],
  ['createRenter gives the data', () => createRenter('Ana'), { data: renter }, [['POST', `${B}/renters`, '{"name":"Ana"}']], renter],
  ['getItemTypes reads 100 at once', () => getItemTypes(), { data: [{ id: 1, name: 'Logistique' }] }, [['GET', `${B}/item-types?per_page=100`]], [{ id: 1, name: 'Logistique' }]],
  [
    'createItem posts the fields',
    () => createItem({ name: 'Lampe', quantity: 2, category_id: 1 }),
    { data: { id: 7, name: 'Lampe' } },
    [['POST', `${B}/items`, '{"name":"Lampe","quantity":2,"category_id":1}']],
    { id: 7, name: 'Lampe' },
  ],
  [
    "getRenterOpenRentals asks for the renter's movements of each open status",
    () => getRenterOpenRentals(7),
    { data: [] },
    ['draft', 'ongoing', 'overdue'].map((status) => ['GET', `${B}/movements?status=${status}&renter_id=7`] as [string, string]),
    [],
  ],
  [
    'getOpenRentalsWithRenter includes the renter, 50 a page',
    () => getOpenRentalsWithRenter(),
    { data: [] },
    ['draft', 'ongoing', 'overdue'].map((status) => ['GET', `${B}/movements?status=${status}&include=renter&per_page=50`] as [string, string]),
    [],
  ],
])('%s', async (_case, call, answer, requests, result) => {
  const shell = installFakeShell(() => jsonReply(200, answer));
  await expect(call()).resolves.toEqual(result);
  expect(shell.requests.map((request) => [request.method, request.url, request.body].filter((part) => part !== undefined))).toEqual(requests);
});

it('operations pass failures on unchanged', async () => {
  installFakeShell(() => jsonReply(422, { message: 'Stock insuffisant' }));
  const failure = await failureOf(createMovement({ kind: 'rental', renter_id: 1, lines: [] }));
  expect(failure).toMatchObject({ code: 'ERR_BAD_RESPONSE', response: { status: 422, data: { message: 'Stock insuffisant' } } });
});

it.each<[string, (key?: string) => Promise<unknown>]>([
  ['createMovement', (key) => createMovement({ kind: 'sale', renter_id: null, lines: [] }, { idempotencyKey: key })],
  ['returnLines', (key) => returnLines(5001, [], { idempotencyKey: key })],
  ['submitBulkReturn', (key) => submitBulkReturn([], { idempotencyKey: key })],
  ['createItem', (key) => createItem({ name: 'Lampe', quantity: 1 }, { idempotencyKey: key })],
  ['createRenter', (key) => createRenter('Ana', { idempotencyKey: key })],
])('%s sends its idempotency key, and no key header without one', async (_name, write) => {
  const shell = installFakeShell(() => jsonReply(200, { data: { results: [] } }));
  await write('k-123');
  await write(undefined);
  const keys = shell.requests.map((request) => request.headers['Idempotency-Key']);
  expect(keys).toEqual(['k-123', undefined]);
});

it('returnLines sends a general note only when it is not blank', async () => {
  const shell = installFakeShell(() => jsonReply(200, {}));
  await returnLines('m-1', [], { note: '  câble abîmé ' });
  await returnLines('m-1', [], { note: '   ' });
  expect(shell.requests.map((request) => request.body)).toEqual(['{"lines":[],"note":"câble abîmé"}', '{"lines":[]}']);
});

import { afterEach, beforeEach, expect, it } from 'vitest';
import { bindApiConfig } from '../client';
import { installFakeShell, jsonReply, removeFakeShell } from '../testing/fakeShell';
import { getItemSummary } from './getItemSummary';

// The summary cache lives as long as the module: every test uses its own item ids.
beforeEach(() => bindApiConfig(() => ({ apiBaseUrl: 'https://inv.example', apiToken: 't' })));
afterEach(removeFakeShell);

it('two callers at once share one request; later callers get the cached summary', async () => {
  const shell = installFakeShell(() => jsonReply(200, { data: { id: 1, name: 'Radio', code: 'R-1', is_consumable: false, extra: 1 } }));
  const [first, second] = await Promise.all([getItemSummary(1), getItemSummary(1)]);
  expect(first).toEqual({ id: 1, name: 'Radio', code: 'R-1', is_consumable: false });
  expect(second).toBe(first);
  await expect(getItemSummary(1)).resolves.toBe(first);
  expect(shell.requests.map((request) => request.url)).toEqual(['https://inv.example/items/1']);
});

it('a failure gives null and is not cached', async () => {
  let fail = true;
  const shell = installFakeShell(() => (fail ? { fail: 'unreachable' } : jsonReply(200, { data: { id: 2, name: 'Tape' } })));
  await expect(Promise.all([getItemSummary(2), getItemSummary(2)])).resolves.toEqual([null, null]);
  fail = false;
  await expect(getItemSummary(2)).resolves.toEqual({ id: 2, name: 'Tape', code: null, is_consumable: false });
  expect(shell.requests).toHaveLength(2);
});

let nextId = 100;
it.each([
  [true, true],
  [1, true],
  [-2, true],
  ['yes', true],
  [false, false],
  [0, false],
  ['', false],
  [null, false],
])('is_consumable %j counts as %s', async (value, expected) => {
  const id = nextId++;
  installFakeShell(() => jsonReply(200, { data: { id, name: 'X', is_consumable: value } }));
  expect((await getItemSummary(id))?.is_consumable).toBe(expected);
});

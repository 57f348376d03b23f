import { beforeEach, describe, expect, it, vi } from 'vitest';
import { searchItems, type SearchResult } from '../../core/api/operations/searchItems';
import { runItemQuery, shownResults, toAddCandidate } from './itemQuery';

vi.mock('../../core/api/operations/searchItems', () => ({ searchItems: vi.fn() }));

const item = (id: number, name = `Item ${id}`): SearchResult => ({
  type: 'item',
  id,
  item_id: id,
  uuid: `u-i${id}`,
  name,
  code: `I${id}`,
});
const variant = (id: number, name: string): SearchResult => ({
  type: 'variant',
  id,
  item_id: 900,
  uuid: `u-v${id}`,
  name,
  code: `V${id}`,
});
const ids = (results: SearchResult[]) => results.map((r) => `${r.type}:${r.id}`);
const range = (from: number, count: number) => Array.from({ length: count }, (_, n) => item(from + n));

const SYNONYMS = 'perceuse: foreuse, drill';

function answer(byTerm: Record<string, SearchResult[] | Error>) {
  vi.mocked(searchItems).mockImplementation(async (term) => {
    const reply = byTerm[term] ?? [];
    if (reply instanceof Error) throw reply;
    return reply;
  });
}

beforeEach(() => {
  vi.mocked(searchItems).mockReset();
});

describe('runItemQuery', () => {
  it('asks for the default list with an empty text and keeps the answer as it is', async () => {
    const list = [...range(1, 10), item(1), item(11)];
    answer({ '': list });
    await expect(runItemQuery('', SYNONYMS)).resolves.toBe(list);
    expect(searchItems).toHaveBeenCalledExactlyOnceWith('', 10);
  });

  it('asks every term at once with limit 10', async () => {
    const pending: (() => void)[] = [];
    vi.mocked(searchItems).mockImplementation(() => new Promise((resolve) => pending.push(() => resolve([]))));
    const running = runItemQuery('drill', SYNONYMS);
    // Every request is out before any has answered.
    expect(vi.mocked(searchItems).mock.calls).toEqual([
      ['drill', 10],
      ['perceuse', 10],
      ['foreuse', 10],
    ]);
    pending.forEach((resolve) => resolve());
    await expect(running).resolves.toEqual([]);
  });

  it.each([
    {
      case: 'the same result under two terms stays at its first place',
      replies: { drill: [item(1), variant(1, 'Perceuse — A')], perceuse: [item(2), variant(1, 'x'), item(1)], foreuse: [] },
      expected: ['item:1', 'variant:1', 'item:2'],
    },
    {
      case: 'an item and a variant sharing an id are different results',
      replies: { drill: [item(5)], perceuse: [{ ...variant(5, 'Perceuse — A') }], foreuse: [] },
      expected: ['item:5', 'variant:5'],
    },
    {
      case: 'three terms of ten results each give the first ten, in term order',
      replies: { drill: range(21, 10), perceuse: range(1, 10), foreuse: range(11, 10) },
      expected: ids(range(21, 10)),
    },
    {
      case: 'duplicates do not count towards the ten',
      replies: { drill: range(1, 6), perceuse: [...range(1, 6), ...range(7, 6)], foreuse: [] },
      expected: ids(range(1, 10)),
    },
  ])('$case', async ({ replies, expected }) => {
    answer(replies);
    expect(ids(await runItemQuery('drill', SYNONYMS))).toEqual(expected);
  });

  it('fails as a whole when one term fails', async () => {
    answer({ drill: range(1, 3), perceuse: new Error('down'), foreuse: range(4, 3) });
    await expect(runItemQuery('drill', SYNONYMS)).rejects.toThrow('down');
  });
});

describe('shownResults', () => {
  it('leaves out an item whose units are listed, not items of other names', () => {
    const results = [item(1, 'Perceuse'), variant(2, 'Perceuse — SN-1'), item(3, 'Perceuse Bosch'), item(4, 'Scie')];
    expect(ids(shownResults(results))).toEqual(['variant:2', 'item:3', 'item:4']);
  });
});

describe('toAddCandidate', () => {
  it.each([
    {
      case: 'an available unit with a serial number',
      result: { ...variant(7, 'Perceuse — 3'), item_id: 70, serial_number: 'SN-9', is_available: true, is_consumable: true },
      candidate: {
        item_id: 70,
        item_variant_id: 7,
        name: 'Perceuse — 3 · SN-9',
        code: 'V7',
        available_quantity: 1,
        is_consumable: false,
        serial_number: 'SN-9',
        uuid: 'u-v7',
      },
    },
    {
      case: 'a unit without item id, serial or availability',
      result: { ...variant(8, 'Radio — 1'), item_id: undefined as unknown as number, serial_number: null },
      candidate: {
        item_id: 8,
        item_variant_id: 8,
        name: 'Radio — 1',
        code: 'V8',
        available_quantity: 0,
        is_consumable: false,
        serial_number: null,
        uuid: 'u-v8',
      },
    },
    {
      case: 'a consumable item',
      result: { ...item(3, 'Scotch'), item_id: 99, available_quantity: 12, is_consumable: true },
      candidate: { item_id: 3, name: 'Scotch', code: 'I3', available_quantity: 12, is_consumable: true, uuid: 'u-i3' },
    },
    {
      case: 'an item without an available quantity',
      result: item(4, 'Caisse'),
      candidate: { item_id: 4, name: 'Caisse', code: 'I4', available_quantity: 0, is_consumable: undefined, uuid: 'u-i4' },
    },
  ])('$case', ({ result, candidate }) => {
    expect(toAddCandidate(result)).toStrictEqual(candidate);
  });
});

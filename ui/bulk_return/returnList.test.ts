import { describe, expect, it } from 'vitest';
import type { BulkReturnResult } from '../core/api/operations/submitBulkReturn';
import {
  addItem,
  afterSubmission,
  candidateIdsFor,
  chooseRental,
  emptyReturnList,
  readResults,
  removeLine,
  setQuantity,
  summarise,
  toEntries,
  type ReturnListState,
} from './returnList';

const caisse = { item_id: 101, name: 'Caisse magasin', code: 'ITM-MAG-001' };
const talkie = { item_id: 102, name: 'Talkie festival', code: 'ITM-TLK-002' };
const rallonge = { item_id: 106, name: 'Rallonge 25 m', code: 'RAL-025' };

type Step = (state: ReturnListState) => ReturnListState;
const add = (item: typeof caisse): Step => (state) => addItem(state, item);
const qty = (itemId: number, quantity: number): Step => (state) => setQuantity(state, itemId, quantity);
const remove = (itemId: number): Step => (state) => removeLine(state, itemId);
const withResult = (result: BulkReturnResult): Step => (state) => ({
  ...state,
  results: { ...state.results, ...readResults([result]) },
});

describe('editing the list', () => {
  it.each<[string, Step[], [number, number][]]>([
    ['a first add makes a line of 1', [add(caisse)], [[101, 1]]],
    ['the same item three times is one line of 3', [add(caisse), add(caisse), add(caisse)], [[101, 3]]],
    ['lines keep the order they were added in', [add(talkie), add(caisse), add(talkie)], [[102, 2], [101, 1]]],
    ['the stepper sets the quantity', [add(caisse), qty(101, 7)], [[101, 7]]],
    ['a quantity never goes below 1', [add(caisse), qty(101, 0), add(talkie), qty(102, -4)], [[101, 1], [102, 1]]],
    ['a quantity for an item without a line changes nothing', [add(caisse), qty(999, 5)], [[101, 1]]],
    ['removing drops only that line', [add(caisse), add(talkie), remove(101)], [[102, 1]]],
    ['an item added again after its removal starts at 1', [add(caisse), add(caisse), remove(101), add(caisse)], [[101, 1]]],
  ])('%s', (_name, steps, expected) => {
    const state = steps.reduce((current, step) => step(current), emptyReturnList);
    expect(state.lines.map((line) => [line.item_id, line.quantity])).toEqual(expected);
  });

  it('keeps the name and code of the first add', () => {
    const state = addItem(addItem(emptyReturnList, caisse), { item_id: 101, name: 'Autre nom', code: null });
    expect(state.lines).toEqual([{ ...caisse, quantity: 2 }]);
  });

  it('removing a line drops its result; a result of an item without a line shows again when it is added', () => {
    const ambiguous = withResult({ item_id: 106, status: 'ambiguous', stock_movement_id: null, candidate_stock_movement_ids: [5002, 5004] });
    const removed = [add(rallonge), ambiguous, remove(106)].reduce((s, step) => step(s), emptyReturnList);
    expect(removed.results).toEqual({});
    const readded = [ambiguous, add(rallonge)].reduce((s, step) => step(s), removed);
    expect(readded.results[106]?.status).toBe('ambiguous');
  });
});

describe('entries sent', () => {
  it('one per line in list order, with the chosen rental only where there is one', () => {
    let state = [add(talkie), add(rallonge), add(rallonge)].reduce((s, step) => step(s), emptyReturnList);
    state = chooseRental(state, 106, 5004);
    expect(toEntries(state.lines)).toEqual([
      { item_id: 102, returned_quantity: 1 },
      { item_id: 106, returned_quantity: 2, stock_movement_id: 5004 },
    ]);
  });
});

describe('after a submission', () => {
  const sentList = [add(caisse), add(caisse), add(talkie), add(rallonge)].reduce((s, step) => step(s), emptyReturnList);
  const returned = (item_id: number): BulkReturnResult => ({ item_id, status: 'returned', stock_movement_id: 5001 });

  it.each<[string, BulkReturnResult[], { ok: number; fail: number }, number[]]>([
    ['all returned: nothing stays', [returned(101), returned(102), returned(106)], { ok: 3, fail: 0 }, []],
    [
      'failed lines stay, returned ones leave',
      [
        returned(101),
        { item_id: 102, status: 'no_open_movement', stock_movement_id: null },
        { item_id: 106, status: 'ambiguous', stock_movement_id: null, candidate_stock_movement_ids: [5002, 5004] },
      ],
      { ok: 1, fail: 2 },
      [102, 106],
    ],
    ['an error result stays', [returned(101), returned(102), { item_id: 106, status: 'error', stock_movement_id: null, message: 'x' }], { ok: 2, fail: 1 }, [106]],
    ['a line the answer leaves out stays and counts as failed', [returned(101), returned(102)], { ok: 2, fail: 1 }, [106]],
    ['an empty answer keeps everything', [], { ok: 0, fail: 3 }, [101, 102, 106]],
  ])('%s', (_name, answer, counts, kept) => {
    const results = readResults(answer);
    expect(summarise(sentList.lines, results)).toEqual(counts);
    const after = afterSubmission(sentList, sentList.lines, results);
    expect(after.lines.map((line) => line.item_id)).toEqual(kept);
    expect(after.results).toEqual(counts.fail === 0 ? {} : results);
  });

  it('keeps what was scanned while the submission ran', () => {
    // Sent: 2 × 101 and 1 × 102; meanwhile one more 101 and a new 106 were scanned.
    const sent = [add(caisse), add(caisse), add(talkie)].reduce((s, step) => step(s), emptyReturnList);
    const current = [add(caisse), add(rallonge)].reduce((s, step) => step(s), sent);
    const after = afterSubmission(current, sent.lines, readResults([returned(101), returned(102)]));
    expect(after.lines.map((line) => [line.item_id, line.quantity])).toEqual([[101, 1], [106, 1]]);
  });

  it('an ambiguous line keeps its candidates after a rental is chosen, for a later change', () => {
    const results = readResults([
      returned(101),
      returned(102),
      { item_id: 106, status: 'ambiguous', stock_movement_id: null, candidate_stock_movement_ids: [5002, 5004] },
    ]);
    const after = afterSubmission(sentList, sentList.lines, results);
    expect(candidateIdsFor(after, 106)).toEqual([5002, 5004]);
    const chosen = chooseRental(after, 106, 5002);
    expect(chosen.results[106]).toBeUndefined();
    expect(chosen.lines).toEqual([{ ...rallonge, quantity: 1, stock_movement_id: 5002 }]);
    expect(candidateIdsFor(chosen, 106)).toEqual([5002, 5004]);
    expect(candidateIdsFor(removeLine(chosen, 106), 106)).toEqual([]);
  });
});

import { describe, expect, it } from 'vitest';
import type { BulkReturnResult } from '../core/api/operations/submitBulkReturn';
import {
  addItem,
  afterSubmission,
  candidateIdsFor,
  chooseRental,
  emptyReturnList,
  lineKey,
  readResults,
  removeLine,
  setQuantity,
  summarise,
  toEntries,
  type ItemToAdd,
  type ReturnListState,
} from './returnList';

const caisse: ItemToAdd = { item_id: 101, name: 'Caisse magasin', code: 'ITM-MAG-001' };
const talkie: ItemToAdd = { item_id: 102, name: 'Talkie festival', code: 'ITM-TLK-002' };
const rallonge: ItemToAdd = { item_id: 106, name: 'Rallonge 25 m', code: 'RAL-025' };
// Units of the radio (item 104) as their scans name them: each out on its own rental.
const radioUnit = (unit: number, rental: number): ItemToAdd => ({
  item_id: 104,
  name: 'Radio Motorola DP1400',
  code: 'RAD-DP1400',
  rental: { id: rental, renter_name: `Renter of ${rental}` },
  unit: { id: 400 + unit, code: `RAD-00${unit}` },
});

type Step = (state: ReturnListState) => ReturnListState;
const add = (item: ItemToAdd): Step => (state) => addItem(state, item);
const qty = (key: string, quantity: number): Step => (state) => setQuantity(state, key, quantity);
const remove = (key: string): Step => (state) => removeLine(state, key);
const choose = (key: string, rental: number): Step => (state) => chooseRental(state, key, { id: rental });
const withResult = (result: BulkReturnResult): Step => (state) => ({
  ...state,
  results: { ...state.results, ...readResults([result], state.lines) },
});
const run = (steps: Step[], from: ReturnListState = emptyReturnList) => steps.reduce((state, step) => step(state), from);
const shape = (state: ReturnListState) => state.lines.map((line) => [lineKey(line), line.quantity]);

describe('editing the list', () => {
  it.each<[string, Step[], [string, number][]]>([
    ['a first add makes a line of 1', [add(caisse)], [['101', 1]]],
    ['the same item three times is one line of 3', [add(caisse), add(caisse), add(caisse)], [['101', 3]]],
    ['lines keep the order they were added in', [add(talkie), add(caisse), add(talkie)], [['102', 2], ['101', 1]]],
    ['the stepper sets the quantity', [add(caisse), qty('101', 7)], [['101', 7]]],
    ['a quantity never goes below 1', [add(caisse), qty('101', 0), add(talkie), qty('102', -4)], [['101', 1], ['102', 1]]],
    ['removing drops only that line', [add(caisse), add(talkie), remove('101')], [['102', 1]]],
    ['an item added again after its removal starts at 1', [add(caisse), add(caisse), remove('101'), add(caisse)], [['101', 1]]],
    // A scanned unit knows its rental: units on two rentals are two lines, each for its rental.
    ['units of one item on two rentals make a line each', [add(radioUnit(2, 5003)), add(radioUnit(3, 5004))], [['104@5003', 1], ['104@5004', 1]]],
    ['two units out on one rental share its line', [add(radioUnit(1, 5002)), add(radioUnit(4, 5002))], [['104@5002', 2]]],
    ['a unit scanned twice counts once', [add(radioUnit(2, 5003)), add(radioUnit(2, 5003))], [['104@5003', 1]]],
    ['the item without a rental stays a line of its own', [add(radioUnit(2, 5003)), add({ item_id: 104, name: 'Radio Motorola DP1400' })], [['104@5003', 1], ['104', 1]]],
    ['a rental chosen for a line that another line already returns to joins them', [add(radioUnit(2, 5003)), add(rallonge), add({ item_id: 104, name: 'Radio' }), choose('104', 5003)], [['104@5003', 2], ['106', 1]]],
  ])('%s', (_name, steps, expected) => {
    expect(shape(run(steps))).toEqual(expected);
  });

  it('keeps the name and code of the first add, and the units and holder of a scanned unit', () => {
    expect(addItem(addItem(emptyReturnList, caisse), { item_id: 101, name: 'Autre nom', code: null }).lines).toEqual([{ ...caisse, quantity: 2 }]);
    expect(run([add(radioUnit(1, 5002)), add(radioUnit(4, 5002))]).lines[0]).toMatchObject({
      stock_movement_id: 5002,
      renter_name: 'Renter of 5002',
      units: [{ id: 401, code: 'RAD-001' }, { id: 404, code: 'RAD-004' }],
    });
  });

  it('removing a line drops its result; a line added for a result still kept shows it', () => {
    const ambiguous = withResult({ item_id: 106, status: 'ambiguous', stock_movement_id: null, candidate_stock_movement_ids: [5002, 5004] });
    expect(run([add(rallonge), ambiguous, remove('106')]).results).toEqual({});
    const kept = { ...emptyReturnList, results: run([add(rallonge), ambiguous]).results };
    expect(addItem(kept, rallonge).results['106']?.status).toBe('ambiguous');
  });
});

describe('entries sent', () => {
  it('one per line in list order, with the rental wherever the line has one', () => {
    const state = run([add(talkie), add(radioUnit(2, 5003)), add(rallonge), add(rallonge), add(radioUnit(3, 5004)), choose('106', 5004)]);
    expect(toEntries(state.lines)).toEqual([
      { item_id: 102, returned_quantity: 1 },
      { item_id: 104, returned_quantity: 1, stock_movement_id: 5003 },
      { item_id: 106, returned_quantity: 2, stock_movement_id: 5004 },
      { item_id: 104, returned_quantity: 1, stock_movement_id: 5004 },
    ]);
  });
});

describe('after a submission', () => {
  const sentList = run([add(caisse), add(caisse), add(talkie), add(rallonge)]);
  const returned = (item_id: number, rental = 5001): BulkReturnResult => ({ item_id, status: 'returned', stock_movement_id: rental });

  it.each<[string, BulkReturnResult[], { ok: number; fail: number }, string[]]>([
    ['all returned: nothing stays', [returned(101), returned(102), returned(106)], { ok: 3, fail: 0 }, []],
    [
      'failed lines stay, returned ones leave',
      [
        returned(101),
        { item_id: 102, status: 'no_open_movement', stock_movement_id: null },
        { item_id: 106, status: 'ambiguous', stock_movement_id: null, candidate_stock_movement_ids: [5002, 5004] },
      ],
      { ok: 1, fail: 2 },
      ['102', '106'],
    ],
    ['an error result stays', [returned(101), returned(102), { item_id: 106, status: 'error', stock_movement_id: null, message: 'x' }], { ok: 2, fail: 1 }, ['106']],
    ['a line the answer leaves out stays and counts as failed', [returned(101), returned(102)], { ok: 2, fail: 1 }, ['106']],
    ['an empty answer keeps everything', [], { ok: 0, fail: 3 }, ['101', '102', '106']],
  ])('%s', (_name, answer, counts, kept) => {
    const results = readResults(answer, sentList.lines);
    expect(summarise(sentList.lines, results)).toEqual(counts);
    const after = afterSubmission(sentList, sentList.lines, results);
    expect(after.lines.map(lineKey)).toEqual(kept);
    expect(after.results).toEqual(counts.fail === 0 ? {} : results);
  });

  it('each result of an item sent on two rentals goes to its own line, whatever the order', () => {
    const sent = run([add(radioUnit(2, 5003)), add(radioUnit(3, 5004))]).lines;
    const error: BulkReturnResult = { item_id: 104, status: 'error', stock_movement_id: null, message: 'Only 0 unit(s)' };
    const inOrder = readResults([returned(104, 5003), error], sent);
    expect([inOrder['104@5003']?.status, inOrder['104@5004']?.status]).toEqual(['returned', 'error']);
    const named = readResults([returned(104, 5004), error], sent);
    expect([named['104@5003']?.status, named['104@5004']?.status]).toEqual(['error', 'returned']);
    const after = afterSubmission(run([add(radioUnit(2, 5003)), add(radioUnit(3, 5004))]), sent, inOrder);
    expect(shape(after)).toEqual([['104@5004', 1]]);
  });

  it('keeps what was scanned while the submission ran', () => {
    // Sent: 2 × 101 and 1 × 102; meanwhile one more 101 and a new 106 were scanned.
    const sent = run([add(caisse), add(caisse), add(talkie)]);
    const current = run([add(caisse), add(rallonge)], sent);
    const after = afterSubmission(current, sent.lines, readResults([returned(101), returned(102)], sent.lines));
    expect(shape(after)).toEqual([['101', 1], ['106', 1]]);
  });

  it('an ambiguous line keeps its candidates after a rental is chosen and after that choice failed', () => {
    const ambiguous = readResults(
      [returned(101), returned(102), { item_id: 106, status: 'ambiguous', stock_movement_id: null, candidate_stock_movement_ids: [5002, 5004] }],
      sentList.lines,
    );
    const after = afterSubmission(sentList, sentList.lines, ambiguous);
    expect(candidateIdsFor(after, '106')).toEqual([5002, 5004]);
    const chosen = chooseRental(after, '106', { id: 5002 });
    expect(chosen.results['106']).toBeUndefined();
    expect(shape(chosen)).toEqual([['106@5002', 1]]);
    expect(candidateIdsFor(chosen, '106@5002')).toEqual([5002, 5004]);

    // The server refuses the chosen rental, with an empty candidate list as it does for errors.
    const refused = readResults(
      [{ item_id: 106, status: 'error', stock_movement_id: null, candidate_stock_movement_ids: [], message: 'Rental #5002 has no open line' }],
      chosen.lines,
    );
    const failed = afterSubmission(chosen, chosen.lines, refused);
    expect(failed.results['106@5002']?.status).toBe('error');
    expect(candidateIdsFor(failed, '106@5002')).toEqual([5002, 5004]);
    expect(candidateIdsFor(removeLine(failed, '106@5002'), '106@5002')).toEqual([]);
  });
});

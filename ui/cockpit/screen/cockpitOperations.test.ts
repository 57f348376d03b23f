import { describe, expect, it } from 'vitest';
import type { OpenRental } from '../../core/api/operations/getOpenRentals';
import { cockpitOperations } from './cockpitOperations';
import { cockpitReducer, INITIAL_COCKPIT_STATE, type CockpitAction, type CockpitState } from './cockpitState';
import type { CockpitFlows, CockpitOperations } from './cockpitOperations';

const ANNA = { id: 1, uuid: 'r1', name: 'Anna', phone: '079' };
const BEN = { id: 2, uuid: 'r2', name: 'Ben' };

const rental = (renter: typeof BEN | null): OpenRental => ({
  id: 5001,
  uuid: 'm1',
  status: 'ongoing',
  note: null,
  expected_return_at: null,
  created_at: '2025-06-01T08:00:00Z',
  renter,
  items: [],
});

/** Runs one operation against a state and fake flows, and gives the state it leads to. */
function harness(start: Partial<CockpitState> = {}, printEnabled = true) {
  let state: CockpitState = { ...INITIAL_COCKPIT_STATE, ...start };
  const dispatch = (action: CockpitAction) => (state = cockpitReducer(state, action));
  const calls: string[] = [];
  const flows: CockpitFlows = {
    checkout: { reset: () => calls.push('checkout.reset') },
    returns: {
      setRentals: (list) => calls.push(`returns.setRentals:${list.map((r) => r.id).join()}`),
      handleSelectRental: (r) => calls.push(`returns.select:${r.id}`),
      loadRentals: async (id) => void calls.push(`returns.load:${id}`),
      reset: () => calls.push('returns.reset'),
    },
  };
  return { ops: () => cockpitOperations(state, dispatch, flows, printEnabled), state: () => state, calls };
}

describe('renter', () => {
  it('choosing resets the return flow, then loads the renter rentals, and keeps mode and cart', async () => {
    const h = harness({ activeTab: 'sale', selectedRenter: ANNA });
    await h.ops().chooseRenter(BEN);
    expect(h.state()).toMatchObject({ selectedRenter: BEN, activeTab: 'sale' });
    expect(h.calls).toEqual(['returns.reset', 'returns.load:2']);
  });

  it('clearing empties the renter and both flows, and keeps the mode', () => {
    const h = harness({ activeTab: 'return', selectedRenter: ANNA });
    h.ops().clearRenter();
    expect(h.state()).toMatchObject({ selectedRenter: null, activeTab: 'return' });
    expect(h.calls).toEqual(['checkout.reset', 'returns.reset']);
  });
});

describe('picking an open rental', () => {
  it.each([
    ['of another renter, in the column', rental(BEN), false, BEN, true],
    ['without renter, in the drawer', rental(null), true, ANNA, false],
  ])('%s', (_case, picked, fromDrawer, renterAfter, drawerAfter) => {
    const h = harness({ selectedRenter: ANNA, drawerOpen: true });
    h.ops().pickOpenRental(picked, fromDrawer);
    expect(h.state()).toMatchObject({ selectedRenter: renterAfter, activeTab: 'return', drawerOpen: drawerAfter });
    expect(h.calls).toEqual(['returns.setRentals:5001', 'returns.select:5001']);
  });
});

describe('success overlay', () => {
  const ITEM = { uuid: 'i1', name: 'Scie', code: 'S1', type: 'item' } as const;

  it.each([
    ['its dismissal, twice', (ops: CockpitOperations) => (ops.dismissSuccess(), ops.dismissSuccess()), null],
    ['a print dialog opened above it', (ops: CockpitOperations) => ops.onPrintLabel(ITEM), 'print-label'],
  ])('ended by %s, the round ends once: no renter, the mode kept', (_case, end, dialog) => {
    const h = harness({ selectedRenter: ANNA, activeTab: 'sale' });
    h.ops().onSuccess('Emprunt validé !', 'Pour Anna');
    expect(h.state()).toMatchObject({ dialog: 'success', successMessage: 'Emprunt validé !', successSubMessage: 'Pour Anna' });
    end(h.ops());
    h.ops().dismissSuccess();
    expect(h.state()).toMatchObject({ dialog, selectedRenter: null, activeTab: 'sale', round: 1 });
  });

  it('what leaves no overlay behind ends no round', () => {
    const h = harness({ selectedRenter: ANNA });
    h.ops().onPrintLabel(ITEM);
    h.ops().closeDialog();
    h.ops().dismissSuccess();
    expect(h.state()).toMatchObject({ selectedRenter: ANNA, round: 0 });
  });

  it('starting over empties both flows', () => {
    const h = harness();
    h.ops().startOver();
    expect(h.calls).toEqual(['checkout.reset', 'returns.reset']);
  });
});

describe('labels', () => {
  it.each([
    ['renter with uuid and phone', ANNA, { uuid: 'r1', name: 'Anna', code: '079', type: 'renter' }],
    ['renter without phone', BEN, { uuid: 'r2', name: 'Ben', code: '', type: 'renter' }],
    ['renter without uuid', { id: 3, name: 'Cy' }, null],
  ])('the renter label of a %s', (_case, renter, target) => {
    const h = harness({ selectedRenter: renter });
    h.ops().printRenterLabel();
    expect(h.state().dialog).toBe(target ? 'print-label' : null);
    expect(h.state().labelToPrint).toEqual(target);
  });

  it.each([
    [true, 'print-label'],
    [false, null],
  ])('a created item with printing %s opens %s', (printEnabled, dialog) => {
    const h = harness({}, printEnabled);
    h.ops().onItemCreated({ uuid: 'i9', name: 'Scie', code: null });
    expect(h.state().dialog).toBe(dialog);
    if (dialog) expect(h.state().labelToPrint).toEqual({ uuid: 'i9', name: 'Scie', code: '', type: 'item' });
  });

  it('closing a print dialog leaves the screen as it was', () => {
    const h = harness({ selectedRenter: ANNA });
    h.ops().onBatchPrint();
    expect(h.state().dialog).toBe('batch-print');
    h.ops().closeDialog();
    expect(h.state()).toMatchObject({ dialog: null, selectedRenter: ANNA });
  });
});

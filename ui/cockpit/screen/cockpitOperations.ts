// The cockpit screen's operations: the rules that change the renter, the mode and the overlays,
// and what they ask of the flows.
import type { Dispatch } from 'react';
import type { OpenRental } from '../../core/api/operations/getOpenRentals';
import type { LabelTarget } from '../../core/lib/labelTarget';
import type { CheckoutFlow, CockpitRenter, ReturnFlow } from '../flowTypes';
import type { CockpitMode } from '../modes';
import { renterLabel, type CockpitAction, type CockpitState } from './cockpitState';

export interface CreatedItem {
  uuid: string;
  name: string;
  code?: string | null;
}

/** What the screen's rules ask of the checkout and return flows. */
export interface CockpitFlows {
  checkout: Pick<CheckoutFlow, 'reset'>;
  returns: Pick<ReturnFlow, 'setRentals' | 'handleSelectRental' | 'loadRentals' | 'reset'>;
}

export interface CockpitOperations {
  chooseRenter: (renter: CockpitRenter) => Promise<void>;
  clearRenter: () => void;
  pickOpenRental: (rental: OpenRental, fromDrawer?: boolean) => void;
  setTab: (mode: CockpitMode) => void;
  onSuccess: (message: string, subMessage?: string) => void;
  dismissSuccess: () => void;
  /** Empties the cart and the return editor: run once for each round the overlay's end closes. */
  startOver: () => void;
  onPrintLabel: (target: LabelTarget) => void;
  onBatchPrint: () => void;
  closeDialog: () => void;
  onItemCreated: (item: CreatedItem) => void;
  printRenterLabel: () => void;
  setDrawer: (open: boolean) => void;
}

export function cockpitOperations(
  state: CockpitState,
  dispatch: Dispatch<CockpitAction>,
  flows: CockpitFlows,
  printEnabled: boolean,
): CockpitOperations {
  const clearRenter = () => {
    dispatch({ type: 'selectRenter', renter: null });
    flows.checkout.reset();
    flows.returns.reset();
  };
  const onPrintLabel = (target: LabelTarget) => dispatch({ type: 'printLabel', target });

  return {
    // The mode and the cart stay as they are when another renter is chosen.
    chooseRenter: async (renter) => {
      dispatch({ type: 'selectRenter', renter });
      flows.returns.reset();
      await flows.returns.loadRentals(renter.id);
    },
    clearRenter,
    pickOpenRental: (rental, fromDrawer = false) => {
      if (rental.renter) dispatch({ type: 'selectRenter', renter: rental.renter });
      flows.returns.setRentals([rental]);
      flows.returns.handleSelectRental(rental);
      dispatch({ type: 'setTab', mode: 'return' });
      if (fromDrawer) dispatch({ type: 'setDrawer', open: false });
    },
    setTab: (mode) => dispatch({ type: 'setTab', mode }),
    onSuccess: (message, subMessage = '') => dispatch({ type: 'showSuccess', message, subMessage }),
    dismissSuccess: () => dispatch({ type: 'dismissSuccess' }),
    startOver: () => {
      flows.checkout.reset();
      flows.returns.reset();
    },
    onPrintLabel,
    onBatchPrint: () => dispatch({ type: 'batchPrint' }),
    closeDialog: () => dispatch({ type: 'closeDialog' }),
    onItemCreated: (item) => {
      if (printEnabled) onPrintLabel({ uuid: item.uuid, name: item.name, code: item.code ?? '', type: 'item' });
    },
    printRenterLabel: () => {
      const target = state.selectedRenter && renterLabel(state.selectedRenter);
      if (target) onPrintLabel(target);
    },
    setDrawer: (open) => dispatch({ type: 'setDrawer', open }),
  };
}

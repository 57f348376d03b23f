// The counter screen: who is served (renter column), what is done (mode tabs and the working
// panel), the open rentals and recent activity, and the confirmation after each recorded
// checkout or return, after which the screen starts over for the next person.
import { useEffect, useMemo, useReducer, type ReactNode } from 'react';
import type { OpenRental } from '../core/api/operations/getOpenRentals';
import { useSettingsStore } from '../core/stores/settingsStore';
import { visibleModes, type CockpitMode } from './modes';
import { cockpitOperations, type CreatedItem } from './screen/cockpitOperations';
import { cockpitReducer, INITIAL_COCKPIT_STATE, renterLabel, type CockpitDialog, type CockpitRenter, type LabelRequest } from './screen/cockpitState';
import { IDLE_FLOWS, type CockpitFlows } from './screen/flows';
import { ModeTabs } from './screen/ModeTabs';
import { OpenRentalsDrawer, RightColumn } from './screen/OpenRentalsColumn';
import { RenterColumn } from './screen/RenterColumn';
import { SuccessOverlay } from './screen/SuccessOverlay';

/** What the checkout and return panels get from the screen. */
export interface CockpitPanelContext {
  /** The movement kind of the checkout flow: the mode, or "rental" while the return mode shows. */
  kind: Exclude<CockpitMode, 'return'>;
  selectedRenter: CockpitRenter | null;
  onSuccess: (message: string, subMessage?: string) => void;
  onRefreshOpenRentals: () => void;
  printEnabled: boolean;
  onPrintLabel: (target: LabelRequest) => void;
  onBatchPrint: () => void;
  onItemCreated: (item: CreatedItem) => void;
}

export interface LabelDialogsContext {
  dialog: Exclude<CockpitDialog, 'success'>;
  labelToPrint: LabelRequest | null;
  onClose: () => void;
}

/** The screen's places for the panels drawn by the other cockpit flows and by the label dialogs. */
export interface CockpitPanels {
  checkout?: (context: CockpitPanelContext) => ReactNode;
  returns?: (context: CockpitPanelContext) => ReactNode;
  openRentals?: (onPickRental: (rental: OpenRental) => void) => ReactNode;
  activity?: () => ReactNode;
  labelDialogs?: (context: LabelDialogsContext) => ReactNode;
}

export interface CockpitScreenProps {
  panels?: CockpitPanels;
  flows?: CockpitFlows;
}

export function CockpitScreen({ panels = {}, flows = IDLE_FLOWS }: CockpitScreenProps) {
  const showSaleMode = useSettingsStore((s) => s.showSaleMode);
  const showConsumptionMode = useSettingsStore((s) => s.showConsumptionMode);
  const printEnabled = useSettingsStore((s) => s.printEnabled);
  const modes = useMemo(() => visibleModes({ showSaleMode, showConsumptionMode }), [showSaleMode, showConsumptionMode]);

  const [state, dispatch] = useReducer(cockpitReducer, INITIAL_COCKPIT_STATE);
  useEffect(() => dispatch({ type: 'modesChanged', visible: modes }), [modes]);

  const ops = cockpitOperations(state, dispatch, flows, printEnabled);

  if (state.dialog === 'success') {
    return <SuccessOverlay message={state.successMessage} subMessage={state.successSubMessage} onDismiss={ops.dismissSuccess} />;
  }

  const context: CockpitPanelContext = {
    kind: state.activeTab === 'return' ? 'rental' : state.activeTab,
    selectedRenter: state.selectedRenter,
    onSuccess: ops.onSuccess,
    onRefreshOpenRentals: flows.openRentals.fetchAllOpen,
    printEnabled,
    onPrintLabel: ops.onPrintLabel,
    onBatchPrint: ops.onBatchPrint,
    onItemCreated: ops.onItemCreated,
  };
  const renter = state.selectedRenter;

  return (
    <div className="flex h-full min-h-0 flex-col lg:flex-row" data-testid="cockpit">
      <RenterColumn
        renter={renter}
        activeRentalCount={flows.returns.rentals.length}
        canPrintLabel={printEnabled && renter !== null && renterLabel(renter) !== null}
        onSelect={(chosen) => void ops.chooseRenter(chosen)}
        onClear={ops.clearRenter}
        onPrintLabel={ops.printRenterLabel}
      />
      <main className="flex min-h-0 min-w-0 flex-1 flex-col">
        <ModeTabs
          visible={modes}
          active={state.activeTab}
          onChange={ops.setTab}
          cartLineCount={flows.checkout.cartLineCount}
          returnRentalCount={flows.returns.rentals.length}
          openRentalCount={flows.openRentals.allOpenRentals.length}
          onToggleDrawer={() => ops.setDrawer(!state.drawerOpen)}
        />
        <div className="min-h-0 flex-1 overflow-y-auto p-4" data-testid="working-panel">
          {state.activeTab === 'return' ? panels.returns?.(context) : panels.checkout?.(context)}
        </div>
      </main>
      <RightColumn
        onRefresh={flows.openRentals.fetchAllOpen}
        loading={flows.openRentals.isLoadingAllOpen}
        openRentals={panels.openRentals?.((rental) => ops.pickOpenRental(rental))}
        activity={panels.activity?.()}
      />
      {state.drawerOpen && (
        <OpenRentalsDrawer
          onRefresh={flows.openRentals.fetchAllOpen}
          loading={flows.openRentals.isLoadingAllOpen}
          onClose={() => ops.setDrawer(false)}
          openRentals={panels.openRentals?.((rental) => ops.pickOpenRental(rental, true))}
        />
      )}
      {state.dialog !== null && panels.labelDialogs?.({ dialog: state.dialog, labelToPrint: state.labelToPrint, onClose: ops.closeDialog })}
    </div>
  );
}

// The counter screen: who is served (renter column), what is done (mode tabs and the working
// panel), the open rentals and recent activity, and the confirmation after each recorded
// checkout or return, after which the screen starts over for the next person. Every code from
// the scanner goes to the scan dispatch, whatever the mode; one that comes while the confirmation
// shows ends it, and is applied once the screen has started over.
import { useCallback, useEffect, useMemo, useReducer, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import type { OpenRental } from '../core/api/operations/getOpenRentals';
import type { Item, Renter } from '../core/api/types';
import { announce } from '../core/components/LiveRegion';
import { useStableCallback } from '../core/lib/useStableCallback';
import { useSettingsStore } from '../core/stores/settingsStore';
import { CheckoutPanel } from './checkout/CheckoutPanel';
import { useCheckoutFlow } from './checkout/useCheckoutFlow';
import { useScanDispatch } from './dispatch/useScanDispatch';
import type { CockpitRenter } from './flowTypes';
import { visibleModes } from './modes';
import { ReturnPanel } from './returns/ReturnPanel';
import { useReturnFlow } from './returns/useReturnFlow';
import { cockpitOperations } from './screen/cockpitOperations';
import { cockpitReducer, INITIAL_COCKPIT_STATE, renterLabel } from './screen/cockpitState';
import { ModeTabs } from './screen/ModeTabs';
import { OpenRentalsDrawer, RightColumn } from './screen/OpenRentalsColumn';
import { RenterColumn } from './screen/RenterColumn';
import { SuccessOverlay } from './screen/SuccessOverlay';
import { useRoundHandOff } from './screen/useRoundHandOff';
import { useScannerPort } from '../core/scanning/scannerPort';
import { useCockpitServices } from './services';
import { ActivityList } from './side/ActivityList';
import { OpenRentalsList } from './side/OpenRentalsList';
import { useOpenRentals } from './side/useOpenRentals';
import { usePendingView } from './side/usePendingView';

export function CockpitScreen() {
  const { t } = useTranslation();
  const services = useCockpitServices();
  const scanner = useScannerPort();
  const showSaleMode = useSettingsStore((s) => s.showSaleMode);
  const showConsumptionMode = useSettingsStore((s) => s.showConsumptionMode);
  const printEnabled = useSettingsStore((s) => s.printEnabled);
  const modes = useMemo(() => visibleModes({ showSaleMode, showConsumptionMode }), [showSaleMode, showConsumptionMode]);

  const [state, dispatch] = useReducer(cockpitReducer, INITIAL_COCKPIT_STATE);
  useEffect(() => dispatch({ type: 'modesChanged', visible: modes }), [modes]);
  // The scan dispatch decides by the mode current when a code arrives, not when it was bound.
  const current = useRef(state);
  current.current = state;

  const openRentals = useOpenRentals();
  const waiting = usePendingView();
  const onSuccess = useCallback((message: string, subMessage: string) => {
    dispatch({ type: 'showSuccess', message, subMessage });
    announce(`${message} ${subMessage}`);
  }, []);
  const callbacks = { selectedRenter: state.selectedRenter, onSuccess };
  const checkout = useCheckoutFlow({ ...callbacks, kind: state.activeTab === 'return' ? 'rental' : state.activeTab });
  const returns = useReturnFlow(callbacks);
  const ops = cockpitOperations(state, dispatch, { checkout, returns }, printEnabled);

  const handleScan = useScanDispatch({
    getMode: () => current.current.activeTab,
    setTab: (mode) => dispatch({ type: 'setTab', mode }),
    selectRenter: (renter: CockpitRenter) => dispatch({ type: 'selectRenter', renter }),
    addToCart: checkout.addToCart,
    returns,
    onPrintLabel: ops.onPrintLabel,
    printEnabled: () => useSettingsStore.getState().printEnabled,
  });
  const onScan = useRoundHandOff({
    round: state.round,
    overlayShown: () => current.current.dialog === 'success',
    endOverlay: ops.dismissSuccess,
    startOver: ops.startOver,
    applyScan: (code) => void handleScan(code),
  });
  scanner.useScanner({
    onScan: (code) => {
      scanner.recordScan(code);
      onScan(code);
    },
    enabled: true,
  });

  // What the memoised parts are handed keeps its identity: they are drawn again when what they
  // show changes, not at every step of a flow.
  const stable = {
    closeDialog: useStableCallback(ops.closeDialog),
    chooseRenter: useStableCallback((chosen: Renter) => void ops.chooseRenter(chosen)),
    clearRenter: useStableCallback(ops.clearRenter),
    printRenterLabel: useStableCallback(ops.printRenterLabel),
    scan: useStableCallback(handleScan),
    setTab: useStableCallback(ops.setTab),
    toggleDrawer: useStableCallback(() => ops.setDrawer(!current.current.drawerOpen)),
    printLabel: useStableCallback(ops.onPrintLabel),
    pickRental: useStableCallback((rental: OpenRental) => ops.pickOpenRental(rental, false)),
    pickRentalInDrawer: useStableCallback((rental: OpenRental) => ops.pickOpenRental(rental, true)),
  };

  const labelDialogs = (
    <services.LabelDialogs
      dialog={state.dialog === 'success' ? null : state.dialog}
      target={state.labelToPrint}
      onClose={stable.closeDialog}
    />
  );

  if (state.dialog === 'success') {
    return <SuccessOverlay message={state.successMessage} subMessage={state.successSubMessage} onDismiss={ops.dismissSuccess} />;
  }

  const renter = state.selectedRenter;
  const openRentalsList = (fromDrawer: boolean) => (
    <OpenRentalsList
      rentals={openRentals.allOpenRentals}
      loading={openRentals.isLoadingAllOpen}
      error={openRentals.allOpenError}
      selectedRentalId={returns.selectedRental?.id ?? null}
      onPickRental={fromDrawer ? stable.pickRentalInDrawer : stable.pickRental}
      pendingLends={waiting.pendingLends}
      returnPendingIds={waiting.returnPendingIds}
    />
  );

  return (
    <div className="flex h-full min-h-0 flex-col lg:flex-row" data-testid="cockpit">
      <h1 className="sr-only">{t('nav.cockpit')}</h1>
      <RenterColumn
        renter={renter}
        activeRentalCount={returns.rentals.length}
        canPrintLabel={printEnabled && renter !== null && renterLabel(renter) !== null}
        onSelect={stable.chooseRenter}
        onClear={stable.clearRenter}
        onPrintLabel={stable.printRenterLabel}
        onScanCode={stable.scan}
      />
      <div className="flex min-h-0 min-w-0 flex-1 flex-col">
        <ModeTabs
          visible={modes}
          active={state.activeTab}
          onChange={stable.setTab}
          cartLineCount={checkout.cart.length}
          returnRentalCount={returns.rentals.length}
          openRentalCount={openRentals.allOpenRentals.length}
          onToggleDrawer={stable.toggleDrawer}
        />
        <div className="min-h-0 flex-1 overflow-y-auto" data-testid="working-panel">
          {state.activeTab === 'return' ? (
            <ReturnPanel flow={returns} selectedRenter={renter} onManualScan={stable.scan} returnPendingIds={waiting.returnPendingIds} />
          ) : (
            <CheckoutPanel
              flow={checkout}
              kind={state.activeTab}
              selectedRenter={renter}
              printEnabled={printEnabled}
              onPrintLabel={stable.printLabel}
              onBatchPrint={ops.onBatchPrint}
              onItemCreated={(item: Item) => ops.onItemCreated(item)}
            />
          )}
        </div>
      </div>
      <RightColumn
        onRefresh={openRentals.fetchAllOpen}
        loading={openRentals.isLoadingAllOpen}
        openRentals={openRentalsList(false)}
        activity={<ActivityList pendingKeys={waiting.pendingKeys} />}
      />
      {state.drawerOpen && (
        <OpenRentalsDrawer
          onRefresh={openRentals.fetchAllOpen}
          loading={openRentals.isLoadingAllOpen}
          onClose={() => ops.setDrawer(false)}
          openRentals={openRentalsList(true)}
        />
      )}
      {labelDialogs}
    </div>
  );
}

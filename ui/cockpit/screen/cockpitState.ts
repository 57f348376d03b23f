// What the cockpit screen holds while it is shown: the renter being served, the mode, which
// overlay is open and the open-rentals drawer. Nothing of it is persisted.
import type { LabelTarget } from '../../core/lib/labelTarget';
import type { CockpitRenter } from '../flowTypes';
import type { CockpitMode } from '../modes';

export type CockpitDialog = 'success' | 'print-label' | 'batch-print' | null;

export interface CockpitState {
  selectedRenter: CockpitRenter | null;
  activeTab: CockpitMode;
  dialog: CockpitDialog;
  successMessage: string;
  successSubMessage: string;
  labelToPrint: LabelTarget | null;
  drawerOpen: boolean;
  /**
   * How many times the success overlay has ended. Each end starts the cockpit over for the next
   * person: the renter here, the cart and the return editor by the screen when this grows.
   */
  round: number;
}

export const INITIAL_COCKPIT_STATE: CockpitState = {
  selectedRenter: null,
  activeTab: 'rental',
  dialog: null,
  successMessage: '',
  successSubMessage: '',
  labelToPrint: null,
  drawerOpen: false,
  round: 0,
};

export type CockpitAction =
  | { type: 'selectRenter'; renter: CockpitRenter | null }
  | { type: 'setTab'; mode: CockpitMode }
  | { type: 'modesChanged'; visible: readonly CockpitMode[] }
  | { type: 'showSuccess'; message: string; subMessage: string }
  | { type: 'dismissSuccess' }
  | { type: 'printLabel'; target: LabelTarget }
  | { type: 'batchPrint' }
  | { type: 'closeDialog' }
  | { type: 'setDrawer'; open: boolean };

/**
 * Whatever ends the success overlay (its own dismissal, a print dialog opened from a toast above
 * it) ends the served person's round with it, so nothing done during the overlay can bring the
 * recorded cart back to be validated again.
 */
export function cockpitReducer(state: CockpitState, action: CockpitAction): CockpitState {
  const next = step(state, action);
  if (state.dialog !== 'success' || next.dialog === 'success') return next;
  return { ...next, selectedRenter: null, round: state.round + 1 };
}

function step(state: CockpitState, action: CockpitAction): CockpitState {
  switch (action.type) {
    case 'selectRenter':
      return { ...state, selectedRenter: action.renter };
    case 'setTab':
      return { ...state, activeTab: action.mode };
    case 'modesChanged':
      return action.visible.includes(state.activeTab) ? state : { ...state, activeTab: 'rental' };
    case 'showSuccess':
      return { ...state, dialog: 'success', successMessage: action.message, successSubMessage: action.subMessage };
    case 'dismissSuccess':
      // Only a shown overlay can be dismissed; a late second dismissal changes nothing.
      return state.dialog === 'success' ? { ...state, dialog: null } : state;
    case 'printLabel':
      return { ...state, dialog: 'print-label', labelToPrint: action.target };
    case 'batchPrint':
      return { ...state, dialog: 'batch-print' };
    case 'closeDialog':
      return { ...state, dialog: null };
    case 'setDrawer':
      return { ...state, drawerOpen: action.open };
  }
}

/** The renter's own label: its phone stands as the code. None without a uuid. */
export function renterLabel(renter: CockpitRenter): LabelTarget | null {
  if (!renter.uuid) return null;
  return { uuid: renter.uuid, name: renter.name, code: renter.phone ?? '', type: 'renter' };
}

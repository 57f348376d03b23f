// The records and state holders the cockpit's panels share: the cart and the checkout flow, the
// return flow and the open-rentals query. The cockpit screen owns one of each while it is shown.
import type { OpenRental } from '../core/api/operations/getOpenRentals';
import type { SearchResult } from '../core/api/operations/searchItems';
import type { CockpitMode } from './modes';

/** The volunteer being served, as the cockpit holds it. */
export interface CockpitRenter {
  id: number;
  uuid?: string | null;
  name: string;
  phone?: string | null;
}

/** The movement kind of the checkout flow: the mode, or "rental" while the return mode shows. */
export type CheckoutKind = Exclude<CockpitMode, 'return'>;

/** One distinct item, or one serialised unit of an item, in the cart. */
export interface CartLine {
  item_id: number;
  item_variant_id?: number;
  name: string;
  /** Empty when unknown. */
  code: string;
  /** At least 1. */
  quantity: number;
  /** What the server said was available when the line was added; 1 or 0 for a unit. */
  available_quantity: number;
  is_consumable?: boolean;
  serial_number?: string | null;
  /** The unit's or item's uuid, for its label. */
  uuid?: string | null;
}

/** What callers hand to `addToCart`; `id` stands in for an absent `item_id`, other fields are ignored. */
export interface AddCandidate {
  item_id?: number;
  id?: number;
  item_variant_id?: number | null;
  name: string;
  code?: string | null;
  available_quantity?: number | null;
  is_consumable?: boolean | null;
  serial_number?: string | null;
  uuid?: string | null;
}

/** A submission under way or not, started by `mutate`. */
export interface Submission {
  mutate: () => void;
  isPending: boolean;
}

/** What both flows are created with. */
export interface FlowCallbacks {
  selectedRenter: CockpitRenter | null;
  /** Opens the success overlay. */
  onSuccess: (message: string, subMessage: string) => void;
}

export interface CheckoutFlowOptions extends FlowCallbacks {
  kind: CheckoutKind;
}

export interface CheckoutFlow {
  cart: CartLine[];
  addToCart: (candidate: AddCandidate) => void;
  handleUpdateQuantity: (itemId: number, quantity: number, variantId?: number) => void;
  handleRemoveItem: (itemId: number, variantId?: number) => void;
  canCheckout: boolean;
  rentalMutation: Submission;
  /** Empties the cart and the search text. */
  reset: () => void;
  /** The search field's text as typed. */
  scanSearch: string;
  setScanSearch: (text: string) => void;
  /** The shown results of the current query. */
  searchResults: SearchResult[];
  isSearching: boolean;
  /** The server is out of reach: finding nothing proves nothing, so no creation is offered. */
  searchOffline: boolean;
}

/** One returnable (non-consumable) line of the rental open in the return editor. */
export interface ReturnLineState {
  item_id: number;
  name: string;
  total_quantity: number;
  returned_quantity: number;
  lost_quantity: number;
  damaged_quantity: number;
  sold_quantity: number;
  kept_quantity: number;
  is_consumable: false;
  damage_note?: string;
}

export type ReturnLineField = 'returned_quantity' | 'lost_quantity' | 'kept_quantity' | 'damage_note';

export interface ReturnFlow {
  rentals: OpenRental[];
  setRentals: (rentals: OpenRental[]) => void;
  selectedRental: OpenRental | null;
  returnStates: ReturnLineState[];
  returnNote: string;
  setReturnNote: (note: string) => void;
  isLoadingRentals: boolean;
  noRentalsMessage: string;
  isPartialReturn: boolean;
  /** Loads that renter's open rentals; an answer for a renter no longer current is dropped. */
  loadRentals: (renterId: number) => Promise<void>;
  handleSelectRental: (rental: OpenRental) => void;
  handleUpdateState: (index: number, field: ReturnLineField, value: number | string) => void;
  returnMutation: Submission;
  cancelReturn: () => void;
  reset: () => void;
}

export interface OpenRentalsQuery {
  allOpenRentals: OpenRental[];
  /** True while the query has no answer yet (first load only). */
  isLoadingAllOpen: boolean;
  /** Empty, or the last failed fetch's text. */
  allOpenError: string;
  fetchAllOpen: () => void;
}

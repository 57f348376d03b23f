// The parts of the checkout, return, open-rentals and scan flows that the cockpit screen drives.
// Until a flow is mounted the screen runs with its idle stand-in below.
import type { OpenRental } from '../../core/api/operations/getOpenRentals';

export interface CheckoutPort {
  /** Number of lines in the cart. */
  cartLineCount: number;
  /** Empties the cart and the search text. */
  reset: () => void;
}

export interface ReturnPort {
  rentals: OpenRental[];
  setRentals: (rentals: OpenRental[]) => void;
  handleSelectRental: (rental: OpenRental) => void;
  loadRentals: (renterId: number) => Promise<void>;
  reset: () => void;
}

export interface OpenRentalsPort {
  allOpenRentals: OpenRental[];
  /** True until the first answer arrives. */
  isLoadingAllOpen: boolean;
  fetchAllOpen: () => void;
}

export interface CockpitFlows {
  checkout: CheckoutPort;
  returns: ReturnPort;
  openRentals: OpenRentalsPort;
}

const nothing = () => undefined;

export const IDLE_FLOWS: CockpitFlows = {
  checkout: { cartLineCount: 0, reset: nothing },
  returns: { rentals: [], setRentals: nothing, handleSelectRental: nothing, loadRentals: async () => undefined, reset: nothing },
  openRentals: { allOpenRentals: [], isLoadingAllOpen: false, fetchAllOpen: nothing },
};

// Cache keys that more than one screen reads or refreshes, and the queries more than one place
// asks for.
import { queryOptions } from '@tanstack/react-query';
import { getOpenRentalsWithRenter } from './operations/getOpenRentalsWithRenter';

/** Every rental still open, with its renter (the cockpit's lists; refreshed by any return). */
export const OPEN_RENTALS_KEY = ['open-rentals'] as const;

/** The open rentals as the cockpit shows them; also asked for at start, before the cockpit. */
export const openRentalsQuery = queryOptions({ queryKey: OPEN_RENTALS_KEY, queryFn: getOpenRentalsWithRenter });

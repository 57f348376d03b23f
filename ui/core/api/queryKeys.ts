// Cache keys that more than one screen reads or refreshes.

/** Every rental still open, with its renter (the cockpit's lists; refreshed by any return). */
export const OPEN_RENTALS_KEY = ['open-rentals'] as const;

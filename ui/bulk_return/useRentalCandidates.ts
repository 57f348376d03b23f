// The open rentals the picker offers for a line, read only while the picker is open.
import { useQuery } from '@tanstack/react-query';
import { getOpenRentalsWithRenter } from '../core/api/operations/getOpenRentalsWithRenter';
import type { OpenRental } from '../core/api/operations/getOpenRentals';
import { OPEN_RENTALS_KEY } from '../core/api/queryKeys';

// Under the open rentals' key, so that whatever refreshes them (any accepted write) refreshes it too.
export const RENTAL_PICKER_QUERY_KEY = [...OPEN_RENTALS_KEY, 'bulk-return-picker'] as const;
const REUSE_MS = 30_000;

function holds(rental: OpenRental, itemId: number): boolean {
  return rental.items.some(
    (line) => line.item_id === itemId && !line.is_consumable && line.quantity - line.returned_quantity - line.lost_quantity > 0,
  );
}

/**
 * The rentals the server named for the item when it found it ambiguous; without such a list (a
 * rental taken from a scanned unit, or an answer that offered none), every open rental that
 * still holds the item, so that a rental can always be changed.
 */
export function pickCandidates(rentals: readonly OpenRental[], itemId: number, candidateIds: readonly number[]): OpenRental[] {
  if (candidateIds.length > 0) {
    const wanted = new Set(candidateIds);
    return rentals.filter((rental) => wanted.has(rental.id));
  }
  return rentals.filter((rental) => holds(rental, itemId));
}

export function useRentalCandidates(open: boolean, itemId: number, candidateIds: readonly number[]) {
  const query = useQuery({
    queryKey: RENTAL_PICKER_QUERY_KEY,
    queryFn: getOpenRentalsWithRenter,
    enabled: open,
    staleTime: REUSE_MS,
  });
  const candidates = pickCandidates(query.data ?? [], itemId, candidateIds);
  return { loading: query.isPending && open, error: query.isError ? query.error : null, candidates };
}

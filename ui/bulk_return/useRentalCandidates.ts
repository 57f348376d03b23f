// The open rentals the picker offers for an ambiguous item, read only while the picker is open.
import { useQuery } from '@tanstack/react-query';
import { getOpenRentalsWithRenter } from '../core/api/operations/getOpenRentalsWithRenter';
import type { OpenRental } from '../core/api/operations/getOpenRentals';

export const RENTAL_PICKER_QUERY_KEY = ['rentals', 'open', 'bulk-return-picker'] as const;
const REUSE_MS = 30_000;

export function useRentalCandidates(open: boolean, candidateIds: readonly number[]) {
  const query = useQuery({
    queryKey: RENTAL_PICKER_QUERY_KEY,
    queryFn: getOpenRentalsWithRenter,
    enabled: open,
    staleTime: REUSE_MS,
  });
  const wanted = new Set(candidateIds);
  const candidates: OpenRental[] = (query.data ?? []).filter((rental) => wanted.has(rental.id));
  return { loading: query.isPending && open, error: query.isError ? query.error : null, candidates };
}

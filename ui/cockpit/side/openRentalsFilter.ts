// The open-rentals filter: a renter's name or any item's name, folded on both sides.
import type { OpenRental } from '../../core/api/operations/getOpenRentals';
import { foldText } from '../../core/lib/foldText';

export function filterOpenRentals(rentals: readonly OpenRental[], filter: string): readonly OpenRental[] {
  const wanted = foldText(filter);
  if (wanted === '') return rentals;
  return rentals.filter((rental) => {
    const haystack = foldText([rental.renter?.name ?? '', ...rental.items.map((item) => item.name)].join(' '));
    return haystack.includes(wanted);
  });
}

import { getOpenRentals, type OpenRental } from './getOpenRentals';

export function getOpenRentalsWithRenter(): Promise<OpenRental[]> {
  return getOpenRentals({ include: 'renter', per_page: 50 });
}

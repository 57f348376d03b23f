import { getOpenRentals, type OpenRental } from './getOpenRentals';

export function getRenterOpenRentals(renterId: number): Promise<OpenRental[]> {
  return getOpenRentals({ renter_id: renterId });
}

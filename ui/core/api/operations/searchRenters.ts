import { getApiClient } from '../client';
import type { Paginated, Renter } from '../types';

export async function searchRenters(search: string, perPage = 10): Promise<Renter[]> {
  const { data } = await getApiClient().get<Paginated<Renter>>('/renters', { params: { search, per_page: perPage } });
  return data.data;
}

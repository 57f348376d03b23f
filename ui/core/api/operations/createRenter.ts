import { getApiClient } from '../client';
import type { Renter } from '../types';

export async function createRenter(name: string): Promise<Renter> {
  const { data } = await getApiClient().post<{ data: Renter }>('/renters', { name });
  return data.data;
}

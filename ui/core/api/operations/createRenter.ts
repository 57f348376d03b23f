import { getApiClient } from '../client';
import { keyHeaders, type WriteOptions } from '../idempotency';
import type { Renter } from '../types';

export async function createRenter(name: string, options: WriteOptions = {}): Promise<Renter> {
  const { data } = await getApiClient().post<{ data: Renter }>('/renters', { name }, { headers: keyHeaders(options.idempotencyKey) });
  return data.data;
}

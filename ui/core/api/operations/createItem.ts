import { getApiClient } from '../client';
import { keyHeaders, type WriteOptions } from '../idempotency';
import type { Item } from '../types';

export interface CreateItemFields {
  name: string;
  quantity: number;
  code?: string;
  category_id?: number | null;
  is_consumable?: boolean;
  type?: string;
}

export async function createItem(fields: CreateItemFields, options: WriteOptions = {}): Promise<Item> {
  const { data } = await getApiClient().post<{ data: Item }>('/items', fields, { headers: keyHeaders(options.idempotencyKey) });
  return data.data;
}

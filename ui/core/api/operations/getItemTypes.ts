import { getApiClient } from '../client';
import type { ItemType, Paginated } from '../types';

export async function getItemTypes(): Promise<ItemType[]> {
  const { data } = await getApiClient().get<Paginated<ItemType>>('/item-types', { params: { per_page: 100 } });
  return data.data;
}

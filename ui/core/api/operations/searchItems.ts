import { getApiClient } from '../client';
import { unwrap } from '../unwrap';

export interface SearchResult {
  type: 'item' | 'variant';
  id: number;
  item_id: number;
  uuid: string;
  name: string;
  code: string | null;
  available_quantity?: number;
  is_consumable?: boolean;
  serial_number?: string | null;
  is_available?: boolean;
  category?: string;
}

/** Items and variants matching `query`; a blank query asks for everything ("*"). */
export async function searchItems(query: string, limit = 10): Promise<SearchResult[]> {
  const { data } = await getApiClient().get('/kiosk/search', { params: { q: query.trim() || '*', limit } });
  const results = unwrap<{ results?: unknown }>(data, 'results')?.results;
  return Array.isArray(results) ? (results as SearchResult[]) : [];
}

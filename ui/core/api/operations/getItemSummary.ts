import { getApiClient } from '../client';

export interface ItemSummary {
  id: number;
  name: string;
  code: string | null;
  is_consumable: boolean;
}

// Kept for the life of the page: item names and codes do not change under a running kiosk.
const summaries = new Map<number, ItemSummary>();
const inFlight = new Map<number, Promise<ItemSummary | null>>();

async function fetchSummary(itemId: number): Promise<ItemSummary | null> {
  try {
    const { data } = await getApiClient().get<{ data: Record<string, unknown> }>(`/items/${itemId}`);
    const item = data.data;
    const summary: ItemSummary = {
      id: item.id as number,
      name: item.name as string,
      code: (item.code as string | null | undefined) ?? null,
      is_consumable: Boolean(item.is_consumable),
    };
    summaries.set(itemId, summary);
    return summary;
  } catch {
    return null;
  } finally {
    inFlight.delete(itemId);
  }
}

/** An item's name, code and consumable flag, or null when it cannot be had. Never fails. */
export function getItemSummary(itemId: number): Promise<ItemSummary | null> {
  const cached = summaries.get(itemId);
  if (cached) return Promise.resolve(cached);
  let request = inFlight.get(itemId);
  if (!request) {
    request = fetchSummary(itemId);
    inFlight.set(itemId, request);
  }
  return request;
}

// One item query of the checkout search: the server's answers for the query and its synonyms,
// and what a picked result puts into the cart.
import { searchItems, type SearchResult } from '../../core/api/operations/searchItems';
import { withoutListedItems } from '../../core/api/searchResults';
import type { AddCandidate } from '../flowTypes';
import { expandQuery } from './synonyms';

export const SEARCH_LIMIT = 10;

/**
 * The results of `query`: the server's default list when it is empty; otherwise the answers
 * for every term, asked at once and joined in term order, each result (by type and id) kept
 * at its first place, at most SEARCH_LIMIT. One failed term fails the whole query.
 */
export async function runItemQuery(query: string, synonymsText: string): Promise<SearchResult[]> {
  if (query.trim() === '') return searchItems('', SEARCH_LIMIT);
  const answers = await Promise.all(expandQuery(query, synonymsText).map((term) => searchItems(term, SEARCH_LIMIT)));
  const seen = new Set<string>();
  const results: SearchResult[] = [];
  for (const result of answers.flat()) {
    const identity = `${result.type}:${result.id}`;
    if (seen.has(identity)) continue;
    seen.add(identity);
    results.push(result);
    if (results.length === SEARCH_LIMIT) break;
  }
  return results;
}

/** The results as listed: an item whose units are listed is left out. */
export function shownResults(results: readonly SearchResult[]): SearchResult[] {
  return withoutListedItems(results);
}

/** What adding `result` to the cart hands to the checkout flow. */
export function toAddCandidate(result: SearchResult): AddCandidate {
  if (result.type === 'variant') {
    return {
      item_id: result.item_id ?? result.id,
      item_variant_id: result.id,
      name: result.serial_number ? `${result.name} · ${result.serial_number}` : result.name,
      code: result.code,
      available_quantity: result.is_available === true ? 1 : 0,
      is_consumable: false,
      serial_number: result.serial_number,
      uuid: result.uuid,
    };
  }
  return {
    item_id: result.id,
    name: result.name,
    code: result.code,
    available_quantity: result.available_quantity ?? 0,
    is_consumable: result.is_consumable,
    uuid: result.uuid,
  };
}

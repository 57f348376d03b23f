// Search results as the screen lists them.
import type { SearchResult } from './operations/searchItems';

const NAME_SEPARATOR = ' — ';

/**
 * A variant's name starts with its item's name followed by " — ". When units of an item are
 * listed, the item itself is not listed again.
 */
export function withoutListedItems(results: readonly SearchResult[]): SearchResult[] {
  const itemNames = new Set<string>();
  for (const result of results) {
    if (result.type !== 'variant') continue;
    // The separator counts only after the name's first character.
    const cut = result.name.indexOf(NAME_SEPARATOR, 1);
    if (cut !== -1) itemNames.add(result.name.slice(0, cut));
  }
  if (itemNames.size === 0) return [...results];
  return results.filter((result) => !(result.type === 'item' && itemNames.has(result.name)));
}

/** The item a result stands for: a variant's item, or the item itself. */
export function itemOf(result: SearchResult): { item_id: number; name: string; code: string | null } {
  return { item_id: result.item_id ?? result.id, name: result.name, code: result.code ?? null };
}

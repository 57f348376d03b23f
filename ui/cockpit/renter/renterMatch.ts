// Narrowing of the server's renter answer to what was typed at the counter.
import type { Renter } from '../../core/api/types';
import { foldText } from '../../core/lib/foldText';

/** Fewer characters than this (after trimming) never reach the server. */
export const MIN_QUERY_LENGTH = 2;
export const SEARCH_PAGE_SIZE = 10;
export const RECENT_PAGE_SIZE = 8;
export const SEARCH_DELAY_MS = 300;

export function isSearchable(query: string): boolean {
  return query.trim().length >= MIN_QUERY_LENGTH;
}

/**
 * The renters whose folded "name phone" contains the folded query, in the server's order; when
 * none does, the server's answer as it came (the server also matches phones typed with spaces).
 */
export function narrowRenters(query: string, renters: Renter[]): Renter[] {
  const needle = foldText(query);
  const kept = renters.filter((renter) => foldText(`${renter.name} ${renter.phone ?? ''}`).includes(needle));
  return kept.length > 0 ? kept : renters;
}

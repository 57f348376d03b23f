// A queued write told in the operator's language: what it is, for whom, which items, why it waits.
import type { TFunction } from 'i18next';
import type { WriteKind, WriteSummary } from '../../core/lib/writeSummary';

const KIND_KEYS: Record<WriteKind, string> = {
  lend: 'pendingWrites.kindLend',
  sale: 'pendingWrites.kindSale',
  consumption: 'pendingWrites.kindConsumption',
  return: 'pendingWrites.kindReturn',
  bulkReturn: 'pendingWrites.kindBulkReturn',
};

const REFUSED_KEYS: Record<WriteKind, string> = {
  lend: 'conflicts.refusedLend',
  sale: 'conflicts.refusedSale',
  consumption: 'conflicts.refusedConsumption',
  return: 'conflicts.refusedReturn',
  bulkReturn: 'conflicts.refusedBulkReturn',
};

export function kindText(summary: WriteSummary | null | undefined, t: TFunction): string {
  return t(summary ? KIND_KEYS[summary.kind] : 'pendingWrites.kindOther');
}

/** The lead-in of the server's refusal: "Le serveur a refusé cet emprunt :". */
export function refusalLeadIn(summary: WriteSummary | null | undefined, t: TFunction): string {
  return t(summary ? REFUSED_KEYS[summary.kind] : 'conflicts.refusedOther');
}

/** "Pour Léa Rochat · Emprunt #5004", or what of it is known; empty when nothing is. */
export function whoText(summary: WriteSummary | null | undefined, t: TFunction): string {
  if (!summary) return '';
  const parts: string[] = [];
  const name = summary.renterName || (summary.renterId !== undefined ? `#${summary.renterId}` : '');
  if (name) parts.push(t('pendingWrites.forWhom', { name }));
  if (summary.rentalId !== undefined) parts.push(t('pendingWrites.rental', { id: summary.rentalId }));
  return parts.join(' · ');
}

/** "Talkie festival ×1, Gilet ×2"; an item known only by its id is named by it. */
export function itemsText(summary: WriteSummary | null | undefined, t: TFunction): string {
  return (summary?.items ?? [])
    .map((item) => `${item.name || t('pendingWrites.item', { id: item.itemId ?? '?' })} ×${item.quantity}`)
    .join(', ');
}

/** One line naming the write: "Emprunt — Pour Léa Rochat — Talkie festival ×1". */
export function writeLine(summary: WriteSummary | null | undefined, t: TFunction): string {
  return [kindText(summary, t), whoText(summary, t), itemsText(summary, t)].filter(Boolean).join(' — ');
}

/** The stored trouble of a waiting write ("network", "timeout", "status:503" or a text), told. */
export function troubleText(code: string, t: TFunction): string {
  if (code === 'network') return t('pendingWrites.errorNetwork');
  if (code === 'timeout') return t('pendingWrites.errorTimeout');
  const status = code.match(/^status:(\d{3})$/);
  if (status) return t('pendingWrites.errorStatus', { status: Number(status[1]) });
  return code;
}

export function dateTimeText(ms: number, language: string): string {
  return new Date(ms).toLocaleString(language === 'fr' ? 'fr-CH' : 'en-US');
}

// How an activity entry reads, written at display time in the language shown.
import type { TFunction } from 'i18next';
import type { ActivityEntry, ActivityItem, ActivityKind } from '../../core/stores/activityLogStore';

const KIND_KEYS: Record<ActivityKind, string> = {
  rental: 'activity.kindRental',
  sale: 'activity.kindSale',
  consumption: 'activity.kindConsumption',
  return: 'activity.kindReturn',
};

/** The main line earlier versions stored, in French whatever the language: "Emprunt — Léa". */
const EARLIER_LABEL = /^(Emprunt|Retour) — (.*)$/;

export interface ActivityLines {
  label: string;
  /** Empty when there is nothing to show under the main line. */
  detail: string;
}

function isKind(value: unknown): value is ActivityKind {
  return typeof value === 'string' && Object.prototype.hasOwnProperty.call(KIND_KEYS, value);
}

/** "Emprunt — Léa Rochat", or the kind alone for a movement without renter. */
function kindLine(kind: ActivityKind, renterName: string, t: TFunction): string {
  const kindText = t(KIND_KEYS[kind]);
  return renterName ? t('activity.entry', { kind: kindText, name: renterName }) : kindText;
}

/** "Perceuse ×1, Scotch ×3"; items recorded without a quantity are named alone. */
function itemsLine(items: readonly ActivityItem[]): string {
  return items.map((item) => (item.quantity === undefined ? item.name : `${item.name} ×${item.quantity}`)).join(', ');
}

export function activityLines(entry: ActivityEntry, t: TFunction): ActivityLines {
  if (isKind(entry.kind)) {
    return { label: kindLine(entry.kind, entry.renterName ?? '', t), detail: itemsLine(entry.items ?? []) };
  }
  // An entry of the earlier form. Its main line is told again in the language shown when it has
  // the shape those versions gave it; anything else is shown as it was stored.
  const label = typeof entry.label === 'string' ? entry.label : '';
  const earlier = EARLIER_LABEL.exec(label);
  return {
    label: earlier ? kindLine(earlier[1] === 'Retour' ? 'return' : 'rental', earlier[2], t) : label,
    detail: typeof entry.detail === 'string' ? entry.detail : '',
  };
}

// How long ago an activity entry was recorded, as the activity list words it.
import type { Translate } from '../../core/api/errors';

export function activityAge(timestamp: number, now: number, t: Translate, language: string): string {
  const seconds = Math.floor((now - timestamp) / 1000);
  if (seconds < 60) return t('activity.justNow');
  if (seconds < 3600) return t('activity.minutesAgo', { count: Math.floor(seconds / 60) });
  if (seconds < 86400) return t('activity.hoursAgo', { count: Math.floor(seconds / 3600) });
  const locale = language.startsWith('fr') ? 'fr-CH' : 'en-US';
  return new Date(timestamp).toLocaleDateString(locale, { day: 'numeric', month: 'short' });
}

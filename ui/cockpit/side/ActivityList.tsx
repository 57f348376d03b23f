// The last checkouts and returns recorded at this kiosk, newest first, with their age. Ages move
// on by themselves: the list is drawn again every few seconds while it shows entries. An entry
// whose writes still wait in the offline queue is marked as waiting until the server has taken
// them.
import { Package, Undo2 } from 'lucide-react';
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import { useNow } from '../../core/lib/useNow';
import { useActivityLogStore } from '../../core/stores/activityLogStore';
import { activityAge } from './activityAge';
import { activityLines } from './activityText';

const SHOWN_ENTRIES = 15;
/** Ages count in minutes: a tick this often keeps them at most this late. */
export const AGE_TICK_MS = 10_000;

// Memoised: the cockpit draws itself again for every step of a checkout, and these entries only
// change with the log, the waiting writes and the clock.
export const ActivityList = memo(function ActivityList({ pendingKeys }: { pendingKeys?: ReadonlySet<string> }) {
  const { t, i18n } = useTranslation();
  const entries = useActivityLogStore((s) => s.entries);
  const now = useNow(entries.length > 0 ? AGE_TICK_MS : null);
  if (entries.length === 0) {
    return <p className="py-2 text-center text-sm text-muted-foreground">{t('activity.noActivity')}</p>;
  }
  return (
    <ul className="space-y-1" aria-label={t('activity.title')}>
      {entries.slice(0, SHOWN_ENTRIES).map((entry) => {
        const Icon = entry.type === 'checkout' ? Package : Undo2;
        const { label, detail } = activityLines(entry, t);
        return (
          <li key={entry.id} className="flex items-start gap-2 rounded-md px-1 py-1">
            <Icon className={`mt-0.5 h-4 w-4 shrink-0 ${entry.type === 'checkout' ? 'text-green-600' : 'text-orange-500'}`} aria-hidden />
            {/* The waiting mark under the texts: beside them it left the name a sliver of the column. */}
            <div className="min-w-0 flex-1">
              <p className="text-sm font-medium break-words">{label}</p>
              {detail && <p className="text-xs break-words text-muted-foreground">{detail}</p>}
              {entry.pendingKeys?.some((key) => pendingKeys?.has(key)) && (
                <span className="mt-0.5 inline-block rounded-full bg-yellow-100 px-2 text-[10px] font-semibold uppercase text-yellow-900">
                  {t('openRentals.pendingBadge')}
                </span>
              )}
            </div>
            <span className="shrink-0 text-[10px] whitespace-nowrap text-muted-foreground">{activityAge(entry.timestamp, now, t, i18n.language)}</span>
          </li>
        );
      })}
    </ul>
  );
});

// Connection status, at the right end of the top bar: a coloured dot with online / pending /
// offline, a pill with the conflict count (opening the conflicts dialog), and the sync-now button
// while there is work (its text hidden on narrow windows, where the bar is short of room).
import { Hourglass, RefreshCw } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useConnectionMonitor, type ConnectionStatus } from '../hooks/useConnectionMonitor';
import { ConflictsDialog } from './ConflictsDialog';

const DOT: Record<ConnectionStatus, string> = {
  online: 'bg-green-500',
  pending: 'bg-yellow-500',
  offline: 'bg-red-500',
};

const PILL = 'flex items-center gap-2 rounded-full border bg-card px-3 py-1.5 text-sm shadow-sm';

export function ConnectionStatusIndicator() {
  const { t } = useTranslation();
  const { status, stats, syncing, sync, refreshStats } = useConnectionMonitor();
  const [dialogOpen, setDialogOpen] = useState(false);
  const hasConflicts = stats.conflicts > 0;
  const label =
    status === 'pending' ? t('connection.pending', { count: stats.pending }) : t(`connection.${status}`);
  const showSync = (status === 'pending' && stats.pending > 0) || syncing;

  return (
    <div className="flex items-center gap-2">
      <button
        type="button"
        data-status={status}
        className={`${PILL} ${hasConflicts ? 'cursor-pointer' : 'cursor-default'}`}
        onClick={hasConflicts ? () => setDialogOpen(true) : undefined}
      >
        <span aria-hidden className={`size-2.5 rounded-full ${DOT[status]}`} />
        <span className="whitespace-nowrap">{label}</span>
        {hasConflicts && (
          <span className="rounded-full bg-yellow-100 px-2 text-yellow-800">
            {t('connection.conflict', { count: stats.conflicts })}
          </span>
        )}
      </button>
      {showSync && (
        <button
          type="button"
          className={PILL}
          disabled={syncing}
          title={syncing ? t('connection.syncing') : t('connection.syncNow')}
          onClick={() => void sync(true)}
        >
          {/* A still icon while syncing: this software-drawn view would repaint a spinner every
              frame of the replay, which slowed the replay by about a third. */}
          {syncing ? <Hourglass className="size-4" aria-hidden /> : <RefreshCw className="size-4" aria-hidden />}
          <span className="max-lg:sr-only">{syncing ? t('connection.syncing') : t('connection.syncNow')}</span>
        </button>
      )}
      <ConflictsDialog open={dialogOpen} onClose={() => setDialogOpen(false)} onResolved={refreshStats} />
    </div>
  );
}

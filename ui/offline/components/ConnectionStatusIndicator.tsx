// Connection status, at the right end of the top bar: a coloured dot with online / offline (or
// "sending stuck" once a write has waited too long), a pill with the conflict count (opening the
// conflicts dialog), a pill with the number of waiting writes (opening the pending panel), and the
// sync-now button while there is work (its text hidden on narrow windows, where the bar is short
// of room).
import { Hourglass, RefreshCw } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { announce } from '../../core/components/LiveRegion';
import { useConnectionMonitor, type ConnectionStatus } from '../hooks/useConnectionMonitor';
import { ConflictsDialog } from './ConflictsDialog';
import { PendingWritesDialog } from './PendingWritesDialog';

const DOT: Record<ConnectionStatus, string> = {
  online: 'bg-green-500',
  pending: 'bg-yellow-500',
  offline: 'bg-red-500',
};

const PILL = 'flex min-h-11 items-center gap-2 rounded-full border bg-card px-3 py-1.5 text-sm shadow-sm';

const STUCK = 'border-amber-500 text-amber-800 dark:text-amber-300';

type Dialog = 'conflicts' | 'pending' | null;

/**
 * Says the status each time it changes (offline, back online, stuck), not when it first shows nor
 * when only the language of its words changes.
 */
function useAnnouncedChange(state: string, label: string) {
  const said = useRef(state);
  useEffect(() => {
    if (said.current === state) return;
    said.current = state;
    announce(label);
  }, [state, label]);
}

export function ConnectionStatusIndicator() {
  const { t } = useTranslation();
  const { status, stats, pending, stuck, syncing, sync, refreshStats } = useConnectionMonitor();
  const [dialog, setDialog] = useState<Dialog>(null);
  const hasConflicts = stats.conflicts > 0;
  const waiting = Math.max(stats.pending, pending.length);
  const label = stuck ? t('connection.stuck') : t(status === 'offline' ? 'connection.offline' : 'connection.online');
  const showSync = (status === 'pending' && stats.pending > 0) || syncing;
  useAnnouncedChange(stuck ? 'stuck' : status === 'offline' ? 'offline' : 'online', label);
  // The status opens what there is to see: the conflicts first, else the waiting writes.
  const statusOpens: Dialog = hasConflicts ? 'conflicts' : waiting > 0 ? 'pending' : null;

  const statusContent = (
    <>
      <span aria-hidden className={`size-2.5 rounded-full ${stuck ? 'bg-amber-500' : DOT[status]}`} />
      <span className="whitespace-nowrap">{label}</span>
      {hasConflicts && (
        <span className="rounded-full bg-yellow-100 px-2 text-yellow-800">{t('connection.conflict', { count: stats.conflicts })}</span>
      )}
    </>
  );

  return (
    <div className="flex items-center gap-2">
      {/* A button only when there is something to open: a status that does nothing is no control. */}
      {statusOpens ? (
        <button
          type="button"
          data-status={status}
          data-stuck={stuck || undefined}
          className={`${PILL} cursor-pointer ${stuck ? STUCK : ''}`}
          onClick={() => setDialog(statusOpens)}
          aria-haspopup="dialog"
        >
          {statusContent}
        </button>
      ) : (
        <div data-status={status} className={PILL}>
          {statusContent}
        </div>
      )}
      {waiting > 0 && (
        <button
          type="button"
          data-pending-count={waiting}
          aria-haspopup="dialog"
          className={`${PILL} cursor-pointer ${stuck ? 'border-amber-500 bg-amber-100 text-amber-900' : 'bg-yellow-100 text-yellow-900'}`}
          onClick={() => setDialog('pending')}
        >
          <span className="whitespace-nowrap">{t('connection.pending', { count: waiting })}</span>
        </button>
      )}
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
      <ConflictsDialog open={dialog === 'conflicts'} onClose={() => setDialog(null)} onResolved={refreshStats} />
      <PendingWritesDialog
        open={dialog === 'pending'}
        onClose={() => setDialog(null)}
        pending={pending}
        syncing={syncing}
        onRetry={() => void sync(true)}
        onChanged={refreshStats}
      />
    </div>
  );
}

// One request in conflict: what it was, when it was queued, why it conflicts, and the three ways
// out of the conflict.
import { Loader2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { ConflictResolution, QueuedRequest } from '../queueTypes';

export interface ConflictCardProps {
  request: QueuedRequest;
  busy: boolean;
  onResolve: (resolution: ConflictResolution) => void;
}

const BUTTON = 'flex flex-1 items-center justify-center gap-2 rounded-md border px-3 py-2 font-medium disabled:opacity-50';

export function ConflictCard({ request, busy, onResolve }: ConflictCardProps) {
  const { t, i18n } = useTranslation();
  const locale = i18n.language === 'fr' ? 'fr-CH' : 'en-US';
  const reason = request.conflictData?.conflictReason;

  return (
    <li className="rounded-md border p-4">
      <p className="font-mono text-sm">{`${request.method} ${request.url}`}</p>
      <p className="text-sm text-muted-foreground">{new Date(request.timestamp).toLocaleString(locale)}</p>
      {typeof reason === 'string' && reason !== '' && <p className="mt-1 text-yellow-700">{reason}</p>}
      {request.error && <p className="mt-1 text-red-600">{request.error}</p>}
      <div className="mt-3 flex gap-2">
        <button type="button" className={`${BUTTON} bg-primary text-primary-foreground`} disabled={busy} onClick={() => onResolve('use-local')}>
          {busy && <Loader2 className="size-4 animate-spin" aria-hidden />}
          {t('conflicts.keepLocal')}
        </button>
        <button type="button" className={`${BUTTON} bg-secondary text-secondary-foreground`} disabled={busy} onClick={() => onResolve('use-server')}>
          {t('conflicts.keepServer')}
        </button>
        <button type="button" className={`${BUTTON} bg-destructive text-destructive-foreground`} disabled={busy} onClick={() => onResolve('cancel')}>
          {t('conflicts.cancel')}
        </button>
      </div>
    </li>
  );
}

// One write the server refused: what it was, for whom, which items, when it was queued, the
// server's refusal, and the three ways out, each saying what it does to this write.
import { Loader2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { summaryOf } from '../describeWrite';
import type { ConflictResolution, QueuedRequest } from '../queueTypes';
import { dateTimeText, itemsText, kindText, refusalLeadIn, whoText } from './writeText';

export interface ConflictCardProps {
  request: QueuedRequest;
  busy: boolean;
  onResolve: (resolution: ConflictResolution) => void;
}

const BUTTON = 'flex min-h-11 w-full items-center justify-center gap-2 rounded-md border px-3 py-2 font-medium disabled:opacity-50';

const ACTIONS: readonly { resolution: ConflictResolution; label: string; help: string; style: string }[] = [
  { resolution: 'use-local', label: 'conflicts.keepLocal', help: 'conflicts.keepLocalHelp', style: 'bg-primary text-primary-foreground' },
  { resolution: 'use-server', label: 'conflicts.keepServer', help: 'conflicts.keepServerHelp', style: 'bg-secondary text-secondary-foreground' },
  { resolution: 'cancel', label: 'conflicts.cancel', help: 'conflicts.cancelHelp', style: 'bg-destructive text-destructive-foreground' },
];

export function ConflictCard({ request, busy, onResolve }: ConflictCardProps) {
  const { t, i18n } = useTranslation();
  const summary = summaryOf(request);
  const reason = request.conflictData?.conflictReason;
  const refusal = typeof reason === 'string' && reason !== '' ? reason : '';
  const who = whoText(summary, t);
  const items = itemsText(summary, t);

  return (
    <li className="rounded-md border p-4" data-conflict={request.id}>
      <p className="font-semibold">
        {kindText(summary, t)}
        {who && <span className="font-normal"> — {who}</span>}
      </p>
      {items && <p>{items}</p>}
      <p className="text-sm text-muted-foreground">{dateTimeText(request.timestamp, i18n.language)}</p>
      {(refusal || request.error) && (
        <p className="mt-2">
          <span>{refusalLeadIn(summary, t)}</span>{' '}
          <span className="text-yellow-800 dark:text-yellow-300">{refusal || request.error}</span>
        </p>
      )}
      {/* The row's own error, when it says more than the refusal above. */}
      {refusal && request.error && request.error !== refusal && <p className="mt-1 text-red-600">{request.error}</p>}
      <div className="mt-3 grid gap-2 sm:grid-cols-3">
        {ACTIONS.map(({ resolution, label, help, style }, index) => (
          <div key={resolution} className="flex flex-col gap-1">
            <button type="button" className={`${BUTTON} ${style}`} disabled={busy} onClick={() => onResolve(resolution)}>
              {busy && index === 0 && <Loader2 className="size-4 animate-spin" aria-hidden />}
              {t(label)}
            </button>
            <p className="text-xs text-muted-foreground">{t(help)}</p>
          </div>
        ))}
      </div>
    </li>
  );
}

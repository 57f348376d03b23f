// One waiting write: what it is, since when it waits, how often it was tried and why it failed;
// a stuck one can be abandoned after a confirmation that names what will be lost.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { PendingWrite } from '../../core/lib/writeSummary';
import { dateTimeText, itemsText, kindText, troubleText, whoText, writeLine } from './writeText';

export interface PendingWriteCardProps {
  write: PendingWrite;
  /** Resolves once abandoned; rejects when it could not be (the card then stays as it was). */
  onAbandon: () => Promise<void>;
}

const BUTTON = 'min-h-11 rounded-md border px-3 py-2 font-medium disabled:opacity-50';

export function PendingWriteCard({ write, onAbandon }: PendingWriteCardProps) {
  const { t, i18n } = useTranslation();
  const [confirming, setConfirming] = useState(false);
  const [busy, setBusy] = useState(false);
  const since = dateTimeText(write.queuedAt, i18n.language);

  async function abandon() {
    setBusy(true);
    try {
      await onAbandon();
    } catch {
      setConfirming(false);
    } finally {
      setBusy(false);
    }
  }

  return (
    <li
      className={`rounded-md border p-4 ${write.stuck ? 'border-amber-500 bg-amber-50 dark:bg-amber-950/30' : ''}`}
      data-pending-write={write.id}
      data-stuck={write.stuck || undefined}
    >
      <p className="font-semibold">
        {kindText(write.summary, t)}
        {whoText(write.summary, t) && <span className="font-normal"> — {whoText(write.summary, t)}</span>}
      </p>
      {itemsText(write.summary, t) && <p>{itemsText(write.summary, t)}</p>}
      <p className="text-sm text-muted-foreground">
        {write.stuck ? t('pendingWrites.stuckSince', { time: since }) : t('pendingWrites.queuedAt', { time: since })}
        {write.attempts > 0 && ` · ${t('pendingWrites.attempts', { count: write.attempts })}`}
      </p>
      {write.lastError && (
        <p className="text-sm text-red-700 dark:text-red-400">{t('pendingWrites.lastError', { error: troubleText(write.lastError, t) })}</p>
      )}
      {write.stuck && !confirming && (
        <button type="button" className={`${BUTTON} mt-3`} onClick={() => setConfirming(true)}>
          {t('pendingWrites.abandon')}
        </button>
      )}
      {confirming && (
        <div role="alertdialog" aria-label={t('pendingWrites.abandonTitle')} className="mt-3 rounded-md border border-destructive p-3">
          <p className="font-semibold">{t('pendingWrites.abandonTitle')}</p>
          <p>
            {t('pendingWrites.abandonLoses')} <strong>{writeLine(write.summary, t)}</strong>
          </p>
          <div className="mt-2 flex flex-wrap gap-2">
            <button type="button" className={`${BUTTON} bg-destructive text-destructive-foreground`} disabled={busy} onClick={() => void abandon()}>
              {t('pendingWrites.abandonConfirm')}
            </button>
            <button type="button" className={BUTTON} disabled={busy} onClick={() => setConfirming(false)}>
              {t('pendingWrites.abandonKeep')}
            </button>
          </div>
        </div>
      )}
    </li>
  );
}

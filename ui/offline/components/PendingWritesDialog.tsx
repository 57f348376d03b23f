// The writes waiting in the offline queue, oldest first, with a retry that goes past the queue's
// pause, and the abandoning of a stuck write.
import { RefreshCw } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Modal } from '../../core/components/Modal';
import type { PendingWrite } from '../../core/lib/writeSummary';
import { getOfflineQueueService } from '../offlineQueueService';
import { PendingWriteCard } from './PendingWriteCard';

export interface PendingWritesDialogProps {
  open: boolean;
  onClose: () => void;
  pending: PendingWrite[];
  syncing: boolean;
  onRetry: () => void;
  /** After a write was abandoned (the queue changed). */
  onChanged: () => void;
}

export function PendingWritesDialog({ open, onClose, pending, syncing, onRetry, onChanged }: PendingWritesDialogProps) {
  const { t } = useTranslation();
  const abandon = async (id: string) => {
    await getOfflineQueueService().abandon(id);
    onChanged();
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      focusPanel
      closeLabel={t('pendingWrites.close')}
      panelClassName="flex max-h-[80vh] max-w-2xl flex-col"
      title={t('pendingWrites.title')}
    >
      {pending.length === 0 ? (
        <p className="mt-4 text-muted-foreground">{t('pendingWrites.empty')}</p>
      ) : (
        <ul className="mt-4 flex min-h-0 flex-col gap-3 overflow-y-auto">
          {pending.map((write) => (
            <PendingWriteCard key={write.id} write={write} onAbandon={() => abandon(write.id)} />
          ))}
        </ul>
      )}
      {pending.length > 0 && (
        <button
          type="button"
          className="mt-4 flex min-h-11 items-center justify-center gap-2 rounded-md bg-primary px-4 py-2 font-medium text-primary-foreground disabled:opacity-50"
          disabled={syncing}
          onClick={onRetry}
        >
          <RefreshCw className="size-4" aria-hidden />
          {t('pendingWrites.retryNow')}
        </button>
      )}
    </Modal>
  );
}

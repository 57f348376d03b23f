// The queued requests in conflict, oldest first, each with its three resolutions.
import { TriangleAlert } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { getOfflineQueueService } from '../offlineQueueService';
import type { ConflictResolution, QueuedRequest } from '../queueTypes';
import { ConflictCard } from './ConflictCard';
import { Modal } from '../../core/components/Modal';

export interface ConflictsDialogProps {
  open: boolean;
  onClose: () => void;
  /** After each resolution that went through (the queue figures changed). */
  onResolved: () => void;
}

export function ConflictsDialog({ open, onClose, onResolved }: ConflictsDialogProps) {
  const { t } = useTranslation();
  const [conflicts, setConflicts] = useState<QueuedRequest[]>([]);
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  const resolvedOne = useRef(false);

  useEffect(() => {
    if (!open) return;
    resolvedOne.current = false;
    let current = true;
    getOfflineQueueService()
      .getConflicts()
      .then(
        (list) => current && setConflicts(list),
        () => current && setConflicts([]),
      );
    return () => {
      current = false;
    };
  }, [open]);

  // The dialog closes once its last card has been resolved.
  useEffect(() => {
    if (open && resolvedOne.current && conflicts.length === 0) onClose();
  }, [open, conflicts, onClose]);

  const setCardBusy = (id: string, on: boolean) =>
    setBusy((previous) => {
      const next = new Set(previous);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });

  async function resolve(id: string, resolution: ConflictResolution) {
    setCardBusy(id, true);
    try {
      await getOfflineQueueService().resolveConflict(id, resolution);
      onResolved();
      resolvedOne.current = true;
      setConflicts((list) => list.filter((request) => request.id !== id));
    } catch {
      // The card stays for another try.
    } finally {
      setCardBusy(id, false);
    }
  }

  return (
    <Modal
      open={open}
      onClose={onClose}
      focusPanel
      closeLabel={t('conflicts.close')}
      panelClassName="max-h-[80vh] max-w-3xl overflow-y-auto"
      titleClassName="flex items-center gap-2 text-xl font-semibold"
      title={
        <>
          <TriangleAlert className="size-5 text-yellow-500" aria-hidden />
          {t('conflicts.title')}
        </>
      }
    >
      {conflicts.length === 0 ? (
        <p className="mt-4 text-muted-foreground">{t('conflicts.noConflicts')}</p>
      ) : (
        <ul className="mt-4 flex flex-col gap-3">
          {conflicts.map((request) => (
            <ConflictCard
              key={request.id}
              request={request}
              busy={busy.has(request.id)}
              onResolve={(resolution) => void resolve(request.id, resolution)}
            />
          ))}
        </ul>
      )}
    </Modal>
  );
}

// What the offline queue holds, as the cockpit's lists show it: lends waiting to be sent, rentals
// whose return waits (they cannot be returned again meanwhile), and the keys of waiting writes
// (activity entries made of them show as waiting).
import { useMemo } from 'react';
import type { PendingWrite } from '../../core/lib/writeSummary';
import { useCockpitServices } from '../services';

export interface PendingView {
  /** Lends in the queue, oldest first. */
  pendingLends: PendingWrite[];
  /** Rentals whose return waits in the queue. */
  returnPendingIds: ReadonlySet<number>;
  /** Idempotency keys of every waiting write. */
  pendingKeys: ReadonlySet<string>;
}

export function pendingView(writes: readonly PendingWrite[]): PendingView {
  const returnPendingIds = new Set<number>();
  for (const write of writes) {
    if (write.summary?.kind === 'return' && write.summary.rentalId !== undefined) returnPendingIds.add(write.summary.rentalId);
  }
  return {
    pendingLends: writes.filter((write) => write.summary?.kind === 'lend'),
    returnPendingIds,
    pendingKeys: new Set(writes.map((write) => write.key)),
  };
}

export function usePendingView(): PendingView {
  const writes = useCockpitServices().usePendingWrites();
  return useMemo(() => pendingView(writes), [writes]);
}

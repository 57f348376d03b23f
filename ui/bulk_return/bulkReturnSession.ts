// The list being put together, kept in memory for the whole session: an operator who steps over
// to the counter screen and comes back finds it as it was, with its submission under way if one
// is. Nothing of it is written to storage.
import { create } from 'zustand';
import { PayloadKey } from '../core/api/idempotency';
import { emptyReturnList, type ReturnListState } from './returnList';

export interface BulkReturnSession {
  list: ReturnListState;
  submitting: boolean;
  /** The key of the list as last sent: the same list sent again after a lost answer keeps it. */
  submissionKey: PayloadKey;
}

const fresh = (): BulkReturnSession => ({ list: emptyReturnList, submitting: false, submissionKey: new PayloadKey() });

export const useBulkReturnSession = create<BulkReturnSession>()(fresh);

export function updateReturnList(change: (list: ReturnListState) => ReturnListState): void {
  useBulkReturnSession.setState((session) => ({ list: change(session.list) }));
}

/** Starts the session over (a new kiosk session, or a test). */
export function resetBulkReturnSession(): void {
  useBulkReturnSession.setState(fresh());
}

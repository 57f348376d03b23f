// The list being put together, kept in memory for the whole session: an operator who steps over
// to the counter screen and comes back finds it as it was, with its submission under way if one
// is, and the list still waiting for an answer if one is. Nothing of it is written to storage.
import { create } from 'zustand';
import {
  afterSubmission,
  emptyReturnList,
  withoutSent,
  withSentBack,
  type ReturnLine,
  type ReturnListState,
  type ReturnResult,
} from './returnList';

/** A list as it went to the server, with the key it went under. */
export interface SentList {
  lines: ReturnLine[];
  key: string;
}

export interface BulkReturnSession {
  list: ReturnListState;
  submitting: boolean;
  /**
   * A list sent without an answer. The server may have applied it, so it is sent again only as it
   * was, under its key, until an answer settles it; scans meanwhile go to `list`, the next one.
   */
  unanswered: SentList | null;
}

const fresh = (): BulkReturnSession => ({ list: emptyReturnList, submitting: false, unanswered: null });

export const useBulkReturnSession = create<BulkReturnSession>()(fresh);

export function updateReturnList(change: (list: ReturnListState) => ReturnListState): void {
  useBulkReturnSession.setState((session) => ({ list: change(session.list) }));
}

/** `sent` got no answer: it is held apart from the list, once. */
export function holdUnanswered(sent: SentList): void {
  useBulkReturnSession.setState((session) =>
    session.unanswered === sent ? {} : { unanswered: sent, list: withoutSent(session.list, sent.lines) },
  );
}

/**
 * `sent` got an answer: held apart, it joins the list again, and with the server's results per line
 * (none for a refusal) the returned lines leave it.
 */
export function settleSent(sent: SentList, results: Record<string, ReturnResult> | null): void {
  useBulkReturnSession.setState((session) => {
    const held = session.unanswered === sent;
    const list = held ? withSentBack(session.list, sent.lines) : session.list;
    return { unanswered: held ? null : session.unanswered, list: results ? afterSubmission(list, sent.lines, results) : list };
  });
}

/** Starts the session over (a new kiosk session, or a test). */
export function resetBulkReturnSession(): void {
  useBulkReturnSession.setState(fresh());
}

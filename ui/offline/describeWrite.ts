// What a queued request is, in the operator's terms: its stored summary, or, for a row queued
// without one, what its address and body tell.
import { IDEMPOTENCY_HEADER } from '../core/api/idempotency';
import type { PendingWrite, WriteKind, WriteSummary } from '../core/lib/writeSummary';
import type { QueuedRequest } from './queueTypes';

const MOVEMENT_KINDS: Record<string, WriteKind> = { rental: 'lend', sale: 'sale', consumption: 'consumption' };

interface BodyLine {
  item_id?: unknown;
  quantity?: unknown;
  lost_quantity?: unknown;
}

function bodyItems(data: unknown): WriteSummary['items'] {
  const lines = (data as { lines?: unknown } | null)?.lines;
  if (!Array.isArray(lines)) return [];
  return lines.flatMap((line: BodyLine) => {
    if (typeof line?.item_id !== 'number') return [];
    const quantity = (Number(line.quantity) || 0) + (Number(line.lost_quantity) || 0);
    return [{ name: '', quantity, itemId: line.item_id }];
  });
}

/** The summary a row's address and body give: kind, renter id, rental and item ids. */
export function summaryFromBody(url: string, data: unknown): WriteSummary | null {
  const path = url.replace(/^https?:\/\/[^/]+/, '').replace(/\/api(?=\/kiosk\/)/, '');
  if (path === '/kiosk/movements') {
    const body = data as { kind?: unknown; renter_id?: unknown } | null;
    const kind = MOVEMENT_KINDS[String(body?.kind)];
    if (!kind) return null;
    const summary: WriteSummary = { kind, items: bodyItems(data) };
    if (typeof body?.renter_id === 'number') summary.renterId = body.renter_id;
    return summary;
  }
  const rental = path.match(/^\/kiosk\/movements\/([^/]+)\/return-lines$/);
  if (rental) {
    const summary: WriteSummary = { kind: 'return', items: bodyItems(data) };
    const id = Number(decodeURIComponent(rental[1]));
    if (Number.isInteger(id) && id > 0) summary.rentalId = id;
    return summary;
  }
  if (path === '/kiosk/bulk-return') return { kind: 'bulkReturn', items: bodyItems(data) };
  return null;
}

export function summaryOf(request: QueuedRequest): WriteSummary | null {
  return request.summary ?? summaryFromBody(request.url, request.data);
}

function keyOf(request: QueuedRequest): string {
  const headers = request.headers ?? {};
  const name = Object.keys(headers).find((key) => key.toLowerCase() === IDEMPOTENCY_HEADER.toLowerCase());
  return name ? headers[name] : request.id;
}

/** A waiting row as the screens show it; stuck once it has waited longer than `stuckAfterMs`. */
export function toPendingWrite(request: QueuedRequest, now: number, stuckAfterMs: number): PendingWrite {
  const write: PendingWrite = {
    id: request.id,
    key: keyOf(request),
    summary: summaryOf(request),
    method: request.method,
    url: request.url,
    queuedAt: request.timestamp,
    attempts: request.retryCount,
    stuck: now - request.timestamp > stuckAfterMs,
  };
  if (request.error) write.lastError = request.error;
  return write;
}

// Every write to the server carries an Idempotency-Key made when the operator acts. The server
// applies a write once per key: the automatic retry, the offline replay and a second press of
// the same button send the same key, so a write whose answer was lost is never applied twice.
import { randomUuid } from '../lib/uuid';

export const IDEMPOTENCY_HEADER = 'Idempotency-Key';

/** What a write operation takes besides its body. */
export interface WriteOptions {
  /** Sent as the Idempotency-Key header; without one the write goes out unkeyed. */
  idempotencyKey?: string;
}

export function newIdempotencyKey(): string {
  return randomUuid();
}

/** The request headers that carry `key`, or none. */
export function keyHeaders(key: string | undefined): Record<string, string> {
  return key ? { [IDEMPOTENCY_HEADER]: key } : {};
}

/**
 * One key per payload: the same payload (compared by its JSON text) keeps its key, a changed
 * payload gets a new one. `forget` starts over after the write was accepted.
 */
export class PayloadKey {
  private text: string | null = null;
  private key = '';

  keyFor(payload: unknown): string {
    const text = JSON.stringify(payload);
    if (text !== this.text) {
      this.text = text;
      this.key = newIdempotencyKey();
    }
    return this.key;
  }

  forget(): void {
    this.text = null;
  }
}

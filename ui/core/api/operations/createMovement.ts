import { getApiClient } from '../client';
import { keyHeaders, type WriteOptions } from '../idempotency';
import type { MovementKind } from '../types';

export interface MovementLineInput {
  item_id: number;
  quantity: number;
  item_variant_id?: number | null;
}

export interface MovementInput {
  kind: MovementKind;
  renter_id: number | null;
  status?: string;
  lines: MovementLineInput[];
  note?: string | null;
  expected_return_at?: string | null;
}

export interface CreatedMovement {
  id: number;
  uuid?: string;
  kind?: string;
  status?: string;
  created_at?: string;
}

/** The body exactly as `createMovement` posts it: the kiosk's "in treatment" is the server's "draft". */
export function movementBody(movement: MovementInput): MovementInput {
  return movement.status === 'in_treatment' ? { ...movement, status: 'draft' } : movement;
}

/** Records a rental, sale or consumption. */
export async function createMovement(movement: MovementInput, options: WriteOptions = {}): Promise<CreatedMovement> {
  const { data } = await getApiClient().post('/kiosk/movements', movementBody(movement), {
    headers: keyHeaders(options.idempotencyKey),
  });
  return data as CreatedMovement;
}

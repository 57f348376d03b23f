import { getApiClient } from '../client';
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

/** Records a rental, sale or consumption. The kiosk's "in treatment" is the server's "draft". */
export async function createMovement(movement: MovementInput): Promise<CreatedMovement> {
  const body = movement.status === 'in_treatment' ? { ...movement, status: 'draft' } : movement;
  const { data } = await getApiClient().post('/kiosk/movements', body);
  return data as CreatedMovement;
}

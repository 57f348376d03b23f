import { getApiClient } from '../client';

export interface ReturnLineInput {
  item_id: number;
  quantity: number;
  lost_quantity: number;
  damaged_quantity?: number;
  sold_quantity?: number;
  note?: string | null;
}

export interface ReturnLinesAnswer {
  id?: number;
  uuid?: string;
  status?: string;
}

/** Records what came back (and what was lost) on one movement; `movementKey` is its uuid, else its id. */
export async function returnLines(movementKey: string | number, lines: ReturnLineInput[]): Promise<ReturnLinesAnswer> {
  const { data } = await getApiClient().post(`/kiosk/movements/${movementKey}/return-lines`, { lines });
  return data as ReturnLinesAnswer;
}

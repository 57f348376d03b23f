// Resources of the inventory server, with the field names the server sends (snake_case).

export interface Paginated<T> {
  data: T[];
  current_page: number;
  per_page: number;
  total: number;
  last_page: number;
  from: number | null;
  to: number | null;
}

export interface Item {
  id: number;
  uuid: string;
  name: string;
  code: string | null;
  available_quantity: number;
  is_consumable: boolean;
  quantity?: number;
  category?: string;
  type?: string;
}

/** One serialised unit of an item. */
export interface Variant {
  id: number;
  uuid: string;
  code: string | null;
  serial_number: string | null;
  is_available: boolean;
}

export interface Renter {
  id: number;
  uuid: string;
  name: string;
  phone?: string | null;
}

export type MovementKind = 'rental' | 'sale' | 'consumption';

/** A movement line: name, code and consumable flag come flat or inside a nested `item`. */
export interface MovementLine {
  item_id: number;
  quantity: number;
  returned_quantity: number;
  lost_quantity: number;
  name?: string | null;
  code?: string | null;
  is_consumable?: boolean | number | string | null;
  item?: { name?: string | null; code?: string | null; is_consumable?: boolean | number | string | null } | null;
  variant?: { serial_number?: string | null; code?: string | null } | null;
}

export interface Movement {
  id: number;
  uuid?: string | null;
  kind: MovementKind | string;
  status: string;
  note: string | null;
  expected_return_at: string | null;
  created_at: string;
  renter: Renter | null;
  lines?: MovementLine[];
}

export interface ItemType {
  id: number;
  name: string;
  uuid?: string;
}

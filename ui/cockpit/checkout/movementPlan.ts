// What a press of the validate button records: the movements made from the cart, and the keys that
// make each of them recorded at most once.
import { newIdempotencyKey } from '../../core/api/idempotency';
import type { MovementInput, MovementLineInput } from '../../core/api/operations/createMovement';
import type { CartLine, CheckoutKind } from '../flowTypes';

export interface PlanInputs {
  cart: CartLine[];
  kind: CheckoutKind;
  renterId: number | null;
  /** The kiosk's initial rental status, sent for every kind. */
  status: string;
  /** Whether a rental cart's consumables go into a consumption of their own. */
  autoSplit: boolean;
}

function linesOf(cart: CartLine[]): MovementLineInput[] {
  return cart.map((line) => {
    const entry: MovementLineInput = { item_id: line.item_id, quantity: line.quantity };
    if (line.item_variant_id !== undefined) entry.item_variant_id = line.item_variant_id;
    return entry;
  });
}

function movement(kind: MovementInput['kind'], lines: CartLine[], inputs: PlanInputs): MovementInput {
  return { kind, renter_id: inputs.renterId, lines: linesOf(lines), status: inputs.status };
}

/**
 * The movements to post, in order. A rental with the split on becomes a rental of the returnable
 * lines, then a consumption of the consumables, each only when it has lines; anything else is
 * one movement of the kind with every line.
 */
export function planMovements(inputs: PlanInputs): MovementInput[] {
  if (inputs.kind === 'rental' && inputs.autoSplit) {
    const returnable = inputs.cart.filter((line) => !line.is_consumable);
    const consumables = inputs.cart.filter((line) => line.is_consumable);
    const plan: MovementInput[] = [];
    if (returnable.length > 0) plan.push(movement('rental', returnable, inputs));
    if (consumables.length > 0) plan.push(movement('consumption', consumables, inputs));
    return plan;
  }
  return [movement(inputs.kind, inputs.cart, inputs)];
}

export interface PlannedMovement {
  request: MovementInput;
  key: string;
  /** Accepted by the server, or stored in the offline queue: never sent again under this plan. */
  accepted: boolean;
}

export interface CheckoutPlan {
  /** What the plan was made from; the same signature means the same movements. */
  signature: string;
  movements: PlannedMovement[];
}

export function planSignature(inputs: PlanInputs): string {
  return JSON.stringify([
    inputs.kind,
    inputs.renterId,
    inputs.status,
    inputs.autoSplit,
    inputs.cart.map((line) => [line.item_id, line.item_variant_id ?? null, line.quantity, Boolean(line.is_consumable)]),
  ]);
}

/**
 * The plan for a press: the previous one as it stands (keys and acceptances) when it was made
 * from the same checkout, so a new attempt never records twice what the server already took;
 * otherwise a new plan with a new key per movement. A movement the server already took under the
 * previous plan stays taken in the new one when it is unchanged (for example the rental of a
 * split whose consumption was refused and then corrected), so it is not recorded a second time.
 */
export function planFor(previous: CheckoutPlan | null, inputs: PlanInputs): CheckoutPlan {
  const signature = planSignature(inputs);
  if (previous && previous.signature === signature) return previous;
  const taken = new Map(
    (previous?.movements ?? []).filter((planned) => planned.accepted).map((planned) => [JSON.stringify(planned.request), planned]),
  );
  return {
    signature,
    movements: planMovements(inputs).map((request) => {
      const already = taken.get(JSON.stringify(request));
      return already ? { ...already } : { request, key: newIdempotencyKey(), accepted: false };
    }),
  };
}

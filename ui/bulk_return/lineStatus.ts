// How a line shows the outcome of the last submission for its item.
import type { Translate } from '../core/api/errors';
import type { ReturnLine, ReturnResult } from './returnList';

export type LineTone = 'normal' | 'green' | 'red' | 'amber';

export interface LineLook {
  border: 'normal' | 'red' | 'amber';
  /** Status text and its colour; none for a line without a result. */
  status?: { text: string; tone: LineTone };
  /** The choose-rental button is offered. */
  needsRental: boolean;
}

export function lineLook(line: ReturnLine, result: ReturnResult | undefined, t: Translate): LineLook {
  const chosen = line.stock_movement_id !== undefined;
  if (!result) return { border: 'normal', needsRental: false };
  switch (result.status) {
    case 'returned':
      return { border: 'normal', status: { text: t('bulkReturn.statusReturned'), tone: 'green' }, needsRental: false };
    case 'no_open_movement':
      return { border: 'red', status: { text: t('bulkReturn.statusNoOpenRental'), tone: 'red' }, needsRental: false };
    case 'ambiguous':
      return chosen
        ? { border: 'amber', needsRental: false }
        : { border: 'amber', status: { text: t('bulkReturn.statusAmbiguous'), tone: 'amber' }, needsRental: true };
    default:
      // "error", and any status this kiosk does not know, is a failure of that line.
      return { border: 'red', status: { text: result.message || t('bulkReturn.statusError'), tone: 'red' }, needsRental: false };
  }
}

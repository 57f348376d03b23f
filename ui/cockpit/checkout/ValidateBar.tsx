// The bottom of the checkout panel: the split hint for a mixed rental cart, the validate button,
// and what keeps it disabled when lines ask for more than is available.
import { Loader2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { SlowServerNote } from '../../core/components/SlowServerNote';
import type { CartLine, CheckoutKind } from '../flowTypes';
import { linesOverStock } from './cart';

interface ValidateBarProps {
  kind: CheckoutKind;
  /** The automatic split of a rental cart's consumables. */
  autoSplit: boolean;
  cart: CartLine[];
  canCheckout: boolean;
  isPending: boolean;
  onValidate: () => void;
}

export function ValidateBar({ kind, autoSplit, cart, canCheckout, isPending, onValidate }: ValidateBarProps) {
  const { t } = useTranslation();
  // Counted in lines, not units.
  const consumableCount = cart.filter((line) => line.is_consumable).length;
  const rentalCount = cart.length - consumableCount;
  const showHint = kind === 'rental' && autoSplit && rentalCount > 0 && consumableCount > 0;
  const short = linesOverStock(cart);
  return (
    <div className="flex flex-col gap-2">
      {showHint && (
        <p className="text-center text-xs text-muted-foreground">
          {t('checkout.mixedCartHint', {
            rentals: t('checkout.mixedCartRentals', { count: rentalCount }),
            consumables: t('checkout.mixedCartConsumables', { count: consumableCount }),
          })}
        </p>
      )}
      <button
        type="button"
        className="flex h-14 w-full items-center justify-center gap-2 rounded-lg bg-green-600 text-lg font-bold text-white hover:bg-green-700 disabled:pointer-events-none disabled:opacity-50"
        disabled={!canCheckout || isPending}
        onClick={onValidate}
      >
        {isPending && <Loader2 className="h-5 w-5 animate-spin" aria-hidden />}
        {t('checkout.validateCheckout')}
        <SlowServerNote active={isPending} />
      </button>
      {short.length > 0 && (
        <p className="text-center text-sm font-medium text-red-600">
          {t('checkout.insufficientStockFor', { names: short.map((line) => line.name).join(', ') })}
        </p>
      )}
    </div>
  );
}

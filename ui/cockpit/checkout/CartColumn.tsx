// The cart beside the search results: one card per line with its quantity, in cart order.
import { ShoppingCart, X } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { QuantityStepper } from '../../core/components/QuantityStepper';
import type { CartLine } from '../flowTypes';
import { isUnitLine, lineKey } from './cart';
import { KindBadge } from './KindBadge';

interface CartColumnProps {
  cart: CartLine[];
  onUpdateQuantity: (itemId: number, quantity: number, variantId?: number) => void;
  onRemove: (itemId: number, variantId?: number) => void;
}

export function CartColumn({ cart, onUpdateQuantity, onRemove }: CartColumnProps) {
  const { t } = useTranslation();
  const units = cart.reduce((sum, line) => sum + line.quantity, 0);
  return (
    <section
      aria-label={t('checkout.cartHeading', { count: cart.length })}
      className="flex w-[280px] shrink-0 flex-col rounded-lg border border-border bg-muted/30 2xl:w-[320px]"
    >
      <header className="flex items-center justify-between gap-2 border-b border-border px-3 py-2">
        <h3 className="flex items-center gap-2 font-semibold">
          <ShoppingCart className="h-4 w-4" aria-hidden />
          {t('checkout.cartHeading', { count: cart.length })}
        </h3>
        {cart.length > 0 && (
          <span className="rounded-full bg-primary px-2 py-0.5 text-xs font-semibold text-primary-foreground">{units}</span>
        )}
      </header>
      {cart.length === 0 ? (
        <div className="flex flex-1 flex-col items-center justify-center gap-2 p-4 text-center text-sm text-muted-foreground">
          <ShoppingCart className="h-10 w-10 opacity-30" aria-hidden />
          <p>{t('checkout.emptyCartHint')}</p>
        </div>
      ) : (
        <ul className="min-h-0 flex-1 space-y-2 overflow-y-auto p-2">
          {cart.map((line) => (
            <CartLineCard key={lineKey(line.item_id, line.item_variant_id)} line={line} onUpdateQuantity={onUpdateQuantity} onRemove={onRemove} />
          ))}
        </ul>
      )}
    </section>
  );
}

interface CartLineCardProps {
  line: CartLine;
  onUpdateQuantity: CartColumnProps['onUpdateQuantity'];
  onRemove: CartColumnProps['onRemove'];
}

function CartLineCard({ line, onUpdateQuantity, onRemove }: CartLineCardProps) {
  const { t } = useTranslation();
  const { item_id: itemId, item_variant_id: variantId, name } = line;
  return (
    <li className="relative rounded-md border border-border bg-background p-2 pr-12">
      {/* A long name takes the line, and the badge goes under it. Its title holds the name alone,
          which is how a line tells its tool apart from the badge's words. */}
      <div className="flex min-w-0 flex-wrap items-center gap-x-2 gap-y-1">
        <span className="min-w-0 font-semibold break-words" title={name}>
          {name}
        </span>
        <KindBadge consumable={line.is_consumable} />
      </div>
      {line.serial_number && <p className="text-xs text-muted-foreground">SN: {line.serial_number}</p>}
      {line.quantity > line.available_quantity && (
        <p className="text-xs font-medium text-red-600">{t('checkout.insufficientStock', { count: line.available_quantity })}</p>
      )}
      <button
        type="button"
        className="absolute right-0.5 top-0.5 flex h-11 w-11 items-center justify-center rounded text-muted-foreground hover:bg-accent hover:text-foreground"
        aria-label={t('cockpit.removeLine', { name })}
        onClick={() => onRemove(itemId, variantId)}
      >
        <X className="h-4 w-4" aria-hidden />
      </button>
      <div className="mt-2 flex justify-end">
        <QuantityStepper
          value={line.quantity}
          min={1}
          max={isUnitLine(line) ? 1 : undefined}
          label={t('checkout.quantityFor', { name })}
          onChange={(quantity) => onUpdateQuantity(itemId, quantity, variantId)}
        />
      </div>
    </li>
  );
}

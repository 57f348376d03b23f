// Whether a cart line or a search result is expected back: the same pill in every checkout mode.
import { Package, Zap } from 'lucide-react';
import { useTranslation } from 'react-i18next';

export function KindBadge({ consumable }: { consumable: boolean | null | undefined }) {
  const { t } = useTranslation();
  return consumable ? (
    <span
      title={t('checkout.badgeConsumableHint')}
      className="inline-flex shrink-0 items-center gap-1 rounded-full bg-purple-100 px-2 py-0.5 text-xs font-medium text-purple-800"
    >
      <Zap className="h-3 w-3" aria-hidden />
      {t('checkout.badgeConsumable')}
    </span>
  ) : (
    <span
      title={t('checkout.badgeRentalHint')}
      className="inline-flex shrink-0 items-center gap-1 rounded-full bg-green-100 px-2 py-0.5 text-xs font-medium text-green-800"
    >
      <Package className="h-3 w-3" aria-hidden />
      {t('checkout.badgeRental')}
    </span>
  );
}

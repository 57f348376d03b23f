import { Package } from 'lucide-react';
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import { MODES, type CockpitMode } from '../modes';

interface ModeTabsProps {
  visible: readonly CockpitMode[];
  active: CockpitMode;
  onChange: (mode: CockpitMode) => void;
  cartLineCount: number;
  returnRentalCount: number;
  openRentalCount: number;
  onToggleDrawer: () => void;
}

/**
 * The count beside a tab, drawn from its data-count: a tab is named by its mode alone (the words
 * a person sees on it), and a count written as text in it would be a word of its own.
 */
function CountPill({ count, className }: { count: number; className: string }) {
  return (
    <span
      aria-hidden
      data-count={count}
      className={`rounded-full px-2 py-0.5 text-xs font-semibold text-white after:content-[attr(data-count)] ${className}`}
    />
  );
}

// Memoised: drawn again when the mode or a count changes.
export const ModeTabs = memo(function ModeTabs({ visible, active, onChange, cartLineCount, returnRentalCount, openRentalCount, onToggleDrawer }: ModeTabsProps) {
  const { t } = useTranslation();
  return (
    <div className="flex items-end border-b border-border">
      <div role="tablist" className="flex flex-1">
        {MODES.filter((info) => visible.includes(info.mode)).map(({ mode, label, icon: Icon, activeClass }) => {
          const selected = mode === active;
          return (
            <button
              key={mode}
              type="button"
              role="tab"
              aria-selected={selected}
              aria-label={t(label)}
              onClick={() => onChange(mode)}
              className={`-mb-px flex items-center gap-2 border-b-2 px-4 py-3 font-medium ${
                selected ? activeClass : 'border-transparent text-gray-500 hover:text-foreground'
              }`}
            >
              <Icon className="h-5 w-5" aria-hidden />
              <span className="hidden sm:inline">{t(label)}</span>
              {mode === 'rental' && cartLineCount > 0 && <CountPill count={cartLineCount} className="bg-green-700" />}
              {mode === 'return' && returnRentalCount > 0 && <CountPill count={returnRentalCount} className="bg-orange-700" />}
            </button>
          );
        })}
      </div>
      <button
        type="button"
        onClick={onToggleDrawer}
        className="mb-1 flex min-h-11 min-w-11 items-center justify-center gap-1 rounded-md px-3 hover:bg-accent xl:hidden"
      >
        <Package className="h-5 w-5" aria-hidden />
        <span className="sr-only">{t('openRentals.title')}</span>{' '}
        {openRentalCount > 0 && (
          <span className="rounded-full bg-gray-600 px-2 py-0.5 text-xs font-semibold text-white">{openRentalCount}</span>
        )}
      </button>
    </div>
  );
});

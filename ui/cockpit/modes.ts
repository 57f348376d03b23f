// The cockpit's modes, in tab order, and which of them the settings show.
import { Undo2, Package, ShoppingCart, Zap, type LucideIcon } from 'lucide-react';
import type { SettingsFields } from '../core/stores/settingsStore';

export type CockpitMode = 'rental' | 'sale' | 'return' | 'consumption';

export interface ModeInfo {
  mode: CockpitMode;
  label: string;
  icon: LucideIcon;
  /** Text and bottom border of the active tab. */
  activeClass: string;
  shownBy?: keyof Pick<SettingsFields, 'showSaleMode' | 'showConsumptionMode'>;
}

export const MODES: readonly ModeInfo[] = [
  { mode: 'rental', label: 'cockpit.modeRental', icon: Package, activeClass: 'border-green-600 text-green-700' },
  { mode: 'sale', label: 'cockpit.modeSale', icon: ShoppingCart, activeClass: 'border-blue-600 text-blue-700', shownBy: 'showSaleMode' },
  { mode: 'return', label: 'cockpit.modeReturn', icon: Undo2, activeClass: 'border-orange-500 text-orange-700' },
  {
    mode: 'consumption',
    label: 'cockpit.modeConsumption',
    icon: Zap,
    activeClass: 'border-purple-600 text-purple-700',
    shownBy: 'showConsumptionMode',
  },
];

export function visibleModes(settings: Pick<SettingsFields, 'showSaleMode' | 'showConsumptionMode'>): CockpitMode[] {
  return MODES.filter((info) => !info.shownBy || settings[info.shownBy]).map((info) => info.mode);
}

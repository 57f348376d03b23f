// Top navigation bar: logo, the screen entries the settings allow, and the settings button. The
// free space between the entries and the button is where toasts stand.
import type { LucideIcon } from 'lucide-react';
import { LayoutDashboard, PackageX, Settings } from 'lucide-react';
import type { MouseEvent, Ref } from 'react';
import { useTranslation } from 'react-i18next';
import { Link, NavLink } from 'react-router';
import { useSettingsStore } from '../stores/settingsStore';
import { KelvoraLogo } from './KelvoraLogo';

function NavEntry({ to, icon: Icon, label }: { to: string; icon: LucideIcon; label: string }) {
  return (
    <NavLink
      to={to}
      end
      className={({ isActive }) =>
        'flex h-full items-center gap-2 border-b-2 px-3 font-medium transition-colors ' +
        (isActive ? 'border-primary text-primary' : 'border-transparent text-muted-foreground hover:text-foreground')
      }
    >
      <Icon className="h-5 w-5 shrink-0" aria-hidden />
      {/* Narrow windows show the icons only; the text stays for assistive technology. */}
      <span className="max-sm:sr-only">{label}</span>
    </NavLink>
  );
}

export interface NavBarProps {
  onSettingsClick: (event: MouseEvent<HTMLButtonElement>) => void;
  /** Receives the bar's free space. */
  toastLaneRef?: Ref<HTMLDivElement>;
}

export function NavBar({ onSettingsClick, toastLaneRef }: NavBarProps) {
  const { t } = useTranslation();
  const showCockpitNav = useSettingsStore((s) => s.showCockpitNav);
  const showBulkReturnNav = useSettingsStore((s) => s.showBulkReturnNav);

  return (
    <nav className="flex h-14 shrink-0 items-stretch gap-1 border-b bg-background px-4">
      <Link to="/cockpit" className="flex items-center pr-2">
        <KelvoraLogo className="h-8 w-8" />
      </Link>
      <div className="mx-2 my-3 w-px bg-border" aria-hidden />
      {showCockpitNav && <NavEntry to="/cockpit" icon={LayoutDashboard} label={t('nav.cockpit')} />}
      {showBulkReturnNav && <NavEntry to="/bulk-return" icon={PackageX} label={t('nav.bulkReturn')} />}
      <div ref={toastLaneRef} className="min-w-0 flex-1" />
      <button
        type="button"
        aria-label={t('pin.settingsAccess')}
        title={t('pin.settingsAccess')}
        onClick={onSettingsClick}
        className="flex h-11 w-11 items-center justify-center self-center rounded-md text-muted-foreground hover:bg-accent hover:text-accent-foreground"
      >
        <Settings className="h-5 w-5" aria-hidden />
      </button>
    </nav>
  );
}

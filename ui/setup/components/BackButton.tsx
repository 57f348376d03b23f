// Leaves the setup screen without saving, for the screen a configured kiosk starts on. A kiosk
// that is not configured has no other screen: the button is not shown.
import { ArrowLeft } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { useConfigStore } from '../../core/stores/configStore';

export function BackButton() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const isConfigured = useConfigStore((s) => s.isConfigured);
  if (!isConfigured) return null;
  return (
    <button
      type="button"
      // Like saving, leaving replaces the settings in the history: a step back does not reopen them.
      onClick={() => navigate('/', { replace: true })}
      className="flex h-11 shrink-0 items-center gap-2 rounded-md border border-input bg-background px-4 font-medium hover:bg-accent focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
    >
      <ArrowLeft className="h-5 w-5" aria-hidden />
      {t('setup.back')}
    </button>
  );
}

import { useTranslation } from 'react-i18next';
import { recordLastScan } from '../scan/lastScan';
import { useScanner } from '../scan/useScanner';

export function SetupScreen() {
  const { t } = useTranslation();
  // Diagnostic until the configuration-code handler is written: keeps the last scanned code.
  useScanner({ onScan: recordLastScan });
  return <h1 className="p-6 text-2xl font-semibold">{t('setup.title')}</h1>;
}

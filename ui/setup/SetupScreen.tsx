import { useTranslation } from 'react-i18next';

export function SetupScreen() {
  const { t } = useTranslation();
  return <h1 className="p-6 text-2xl font-semibold">{t('setup.title')}</h1>;
}

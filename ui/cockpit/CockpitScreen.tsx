import { useTranslation } from 'react-i18next';

export function CockpitScreen() {
  const { t } = useTranslation();
  return <h1 className="p-6 text-2xl font-semibold">{t('nav.cockpit')}</h1>;
}

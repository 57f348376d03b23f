import { useTranslation } from 'react-i18next';

export function BulkReturnScreen() {
  const { t } = useTranslation();
  return <h1 className="p-6 text-2xl font-semibold">{t('bulkReturn.title')}</h1>;
}

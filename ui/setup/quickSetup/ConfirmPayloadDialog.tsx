// Asks before a parsed payload is applied, showing where it points and what it turns on.
import { useTranslation } from 'react-i18next';
import { Modal } from '../../core/components/Modal';
import type { ProvisioningPayload } from '../provisioning/payload';
import { maskToken } from './maskToken';

export interface ConfirmPayloadDialogProps {
  payload: ProvisioningPayload | null;
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmPayloadDialog({ payload, onConfirm, onCancel }: ConfirmPayloadDialogProps) {
  const { t } = useTranslation();
  return (
    <Modal open={payload !== null} onClose={onCancel} title={t('setup.provisioning.confirmTitle')}
      panelClassName="max-w-lg"
      titleClassName="text-center text-xl font-semibold"
      descriptionClassName="mt-1 text-center text-muted-foreground"
    >
      {payload && (
        <>
          <ul className="mt-4 space-y-1 break-all">
            <li>{t('setup.provisioning.confirmUrl', { url: payload.apiBaseUrl })}</li>
            <li>{t('setup.provisioning.confirmToken', { token: maskToken(payload.apiToken, t) })}</li>
            {payload.pin ? <li>{t('setup.provisioning.confirmPin')}</li> : null}
            {payload.kioskOnLaunch === true ? <li>{t('setup.provisioning.confirmKiosk')}</li> : null}
          </ul>
          <div className="mt-6 flex justify-end gap-3">
            <button type="button" className="h-11 rounded-md border border-input px-5 font-medium hover:bg-accent" onClick={onCancel}>
              {t('setup.provisioning.confirmCancel')}
            </button>
            <button
              type="button"
              autoFocus
              className="h-11 rounded-md bg-primary px-5 font-medium text-primary-foreground hover:bg-primary/90"
              onClick={onConfirm}
            >
              {t('setup.provisioning.confirmConfirm')}
            </button>
          </div>
        </>
      )}
    </Modal>
  );
}

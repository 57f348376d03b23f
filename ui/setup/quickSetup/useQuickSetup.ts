// Quick setup: a payload pasted, dropped as a file or scanned is parsed, waits for confirmation,
// and is then applied to the stores at once.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { failureText } from '../../core/bridge/commands';
import { applyProvisioningPayload, type PayloadSource } from '../provisioning/apply';
import { parseProvisioningPayload, type ProvisioningPayload } from '../provisioning/payload';
import { refusalText } from './refusalText';

export type QuickSetupStatus = 'idle' | 'success' | 'error';

export interface QuickSetup {
  text: string;
  status: QuickSetupStatus;
  /** The parsed payload waiting for the user's confirmation. */
  pending: ProvisioningPayload | null;
  edit: (text: string) => void;
  submit: (text: string, source: PayloadSource) => void;
  /** Reports a payload that could not even be read (a dropped folder, an unreadable file). */
  refuse: (error: unknown) => void;
  confirm: () => Promise<void>;
  cancel: () => void;
}

export function useQuickSetup(onApplied: (payload: ProvisioningPayload) => void): QuickSetup {
  const { t, i18n } = useTranslation();
  const [text, setText] = useState('');
  const [status, setStatus] = useState<QuickSetupStatus>('idle');
  const [pending, setPending] = useState<{ payload: ProvisioningPayload; source: PayloadSource } | null>(null);

  function refuse(error: unknown) {
    setStatus('error');
    console.warn('[provisioning] payload refused:', failureText(error));
    toast.error(t('setup.provisioning.invalid', { reason: refusalText(error, t, i18n.language) }));
  }

  function submit(raw: string, source: PayloadSource) {
    try {
      setPending({ payload: parseProvisioningPayload(raw), source });
      setStatus('idle');
    } catch (error) {
      refuse(error);
    }
  }

  async function confirm() {
    if (!pending) return;
    const { payload, source } = pending;
    setPending(null);
    try {
      await applyProvisioningPayload(payload, source);
    } catch (error) {
      refuse(error);
      return;
    }
    setStatus('success');
    setText('');
    onApplied(payload);
    toast.success(payload.kioskOnLaunch === true ? t('setup.provisioning.appliedKioskOn') : t('setup.provisioning.applied'));
  }

  function edit(next: string) {
    setText(next);
    if (status === 'error') setStatus('idle');
  }

  return { text, status, pending: pending?.payload ?? null, edit, submit, refuse, confirm, cancel: () => setPending(null) };
}

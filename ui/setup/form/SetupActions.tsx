// The connection test's outcome and the two action buttons at the foot of the form.
import { Check, Loader2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { SlowServerNote } from '../../core/components/SlowServerNote';
import type { ConnectionTestState } from './useConnectionTest';

export interface SetupActionsProps {
  testState: ConnectionTestState;
  testError: string;
  /** False while the URL is empty, or the token field is and no token is stored. */
  canSubmit: boolean;
  onTest: () => void;
}

export function SetupActions({ testState, testError, canSubmit, onTest }: SetupActionsProps) {
  const { t } = useTranslation();
  const testing = testState === 'testing';
  return (
    <div className="space-y-3">
      {testState === 'success' && (
        <p role="status" className="flex items-center gap-2 rounded-md border border-green-300 bg-green-50 p-3 text-green-800">
          <Check className="h-5 w-5 shrink-0" aria-hidden />
          {t('setup.testSuccess')}
        </p>
      )}
      {testState === 'error' && (
        <p role="status" className="rounded-md border border-red-300 bg-red-50 p-3 text-red-800">
          {testError}
        </p>
      )}
      <button
        type="button"
        disabled={testing || !canSubmit}
        onClick={onTest}
        className="flex h-12 w-full items-center justify-center gap-2 rounded-md border border-input bg-background font-medium hover:bg-accent disabled:pointer-events-none disabled:opacity-50"
      >
        {testing && <Loader2 className="h-5 w-5 animate-spin" aria-hidden />}
        {testing ? t('setup.testing') : t('setup.testConnection')}
        <SlowServerNote active={testing} />
      </button>
      <button
        type="submit"
        disabled={!canSubmit}
        className="h-12 w-full rounded-md bg-green-600 font-semibold text-white hover:bg-green-700 disabled:pointer-events-none disabled:opacity-50"
      >
        {t('setup.saveAndLaunch')}
      </button>
    </div>
  );
}

// The connection test of the setup screen.
//
// With a token typed in the field, the entered URL and token are put in force for the test; they
// stay when the server accepts them, otherwise the connection in force before the test comes back
// exactly as it was (also the "not configured" state of a new kiosk).
//
// With the field blank, the stored token is tested, and only against the stored URL: the check
// goes through the client in force, which adds the stored token as it does to every request, so
// the token is never read here. A URL that differs from the stored one is refused without any
// request: the stored token is never sent to an address typed on this screen.
import type { TFunction } from 'i18next';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { resetApiClient } from '../../core/api/client';
import { testConnection, type ConnectionCheck } from '../../core/api/operations/testConnection';
import { configRevision, useConfigStore } from '../../core/stores/configStore';
import { isStoredUrl } from './setupForm';

export type ConnectionTestState = 'idle' | 'testing' | 'success' | 'error';

/** What a check that failed says, in the language shown. */
function checkFailureText({ reachable, status }: ConnectionCheck, t: TFunction): string {
  if (!reachable) return t('setup.testUnreachable');
  if (status === 401 || status === 403) return t('setup.testTokenRefused', { status });
  if (status !== undefined) return t('setup.testServerError', { status });
  return t('setup.testNoAnswer');
}

async function restoreConnection(restore: () => Promise<void>): Promise<void> {
  try {
    await restore();
  } catch (error) {
    console.warn('[config] could not put the previous token back into the credential vault:', error);
  } finally {
    resetApiClient();
  }
}

function messageOf(error: unknown): string {
  if (typeof error === 'string') return error;
  return error instanceof Error ? error.message : '';
}

export function useConnectionTest() {
  const { t } = useTranslation();
  const [state, setState] = useState<ConnectionTestState>('idle');
  const [errorText, setErrorText] = useState('');
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  function fail(message: string) {
    setState('error');
    setErrorText(message);
  }

  /** Runs the check; a failure's text, or nothing when the server accepted the connection. */
  async function check(): Promise<string | null> {
    let outcome: ConnectionCheck;
    try {
      outcome = await testConnection();
    } catch (error) {
      return messageOf(error) || t('setup.testUnknownError');
    }
    return outcome.ok ? null : checkFailureText(outcome, t);
  }

  async function runWithStoredToken(apiBaseUrl: string): Promise<void> {
    if (!isStoredUrl(apiBaseUrl)) {
      fail(t('setup.storedTokenOtherUrl'));
      return;
    }
    setState('testing');
    setErrorText('');
    const failure = await check();
    if (failure === null) setState('success');
    else fail(failure);
  }

  async function runWithTypedToken(apiBaseUrl: string, apiToken: string): Promise<void> {
    setState('testing');
    setErrorText('');
    const restore = useConfigStore.getState().snapshotConnection();

    let failure: string | null;
    let tested = -1;
    try {
      const putInForce = useConfigStore.getState().configure(apiBaseUrl, apiToken);
      tested = configRevision();
      await putInForce;
      resetApiClient();
      failure = await check();
    } catch (error) {
      failure = messageOf(error) || t('setup.testUnknownError');
    }
    if (failure === null) {
      setState('success');
      return;
    }
    fail(failure);
    // A connection saved or applied since the test began is the user's choice, and a screen
    // that was left has been saved: neither is undone by the failed test.
    if (shown.current && configRevision() === tested) await restoreConnection(restore);
  }

  /** Tests the typed token against the typed URL, or, with a blank token, the stored connection. */
  function run(apiBaseUrl: string, typedToken: string): Promise<void> {
    return typedToken.trim() === '' ? runWithStoredToken(apiBaseUrl) : runWithTypedToken(apiBaseUrl, typedToken);
  }

  return { state, errorText, run };
}

// The connection test of the setup screen. The entered URL and token are put in force for the
// test; they stay when the server accepts them, otherwise the connection in force before the
// test comes back exactly as it was (also the "not configured" state of a new kiosk).
import { useEffect, useRef, useState } from 'react';
import { resetApiClient } from '../../core/api/client';
import { testConnection } from '../../core/api/operations/testConnection';
import { configRevision, useConfigStore } from '../../core/stores/configStore';

export type ConnectionTestState = 'idle' | 'testing' | 'success' | 'error';

const NO_CHECK_MESSAGE = 'Impossible de joindre le serveur.';
const UNKNOWN_ERROR_MESSAGE = 'Erreur inconnue.';

interface SavedConnection {
  apiBaseUrl: string;
  apiToken: string;
  isConfigured: boolean;
}

async function restoreConnection(saved: SavedConnection): Promise<void> {
  const config = useConfigStore.getState();
  try {
    await config.configure(saved.apiBaseUrl, saved.apiToken);
  } catch (error) {
    console.warn('[config] could not put the previous token back into the credential vault:', error);
  } finally {
    if (!saved.isConfigured) useConfigStore.setState({ isConfigured: false });
    resetApiClient();
  }
}

function messageOf(error: unknown): string {
  if (typeof error === 'string') return error;
  return error instanceof Error ? error.message : '';
}

export function useConnectionTest() {
  const [state, setState] = useState<ConnectionTestState>('idle');
  const [errorText, setErrorText] = useState('');
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  async function run(apiBaseUrl: string, apiToken: string): Promise<void> {
    setState('testing');
    setErrorText('');
    const { apiBaseUrl: savedUrl, apiToken: savedToken, isConfigured } = useConfigStore.getState();
    const saved = { apiBaseUrl: savedUrl, apiToken: savedToken, isConfigured };

    let failure: string;
    let tested = -1;
    try {
      const putInForce = useConfigStore.getState().configure(apiBaseUrl, apiToken);
      tested = configRevision();
      await putInForce;
      resetApiClient();
      const check = await testConnection();
      if (check.ok) {
        setState('success');
        return;
      }
      failure = check.message || NO_CHECK_MESSAGE;
    } catch (error) {
      failure = messageOf(error) || UNKNOWN_ERROR_MESSAGE;
    }
    setState('error');
    setErrorText(failure);
    // A connection saved or applied since the test began is the user's choice, and a screen
    // that was left has been saved: neither is undone by the failed test.
    if (shown.current && configRevision() === tested) await restoreConnection(saved);
  }

  return { state, errorText, run };
}

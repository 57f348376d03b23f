// Hooks for the browser test suite, present only in builds made with `--mode browser-test`; in
// every other build these functions are empty and the bundler drops what they reference. The
// offline queue of those builds keeps its rows in the page (see the offline feature's
// browserTestQueue).
import type { RouteObject } from 'react-router';
import { addToMockServer, setMockFaults, type MockAdditions } from '../api/mock/mockServer';
import { useAppStateStore } from '../stores/appStateStore';
import { useConfigStore } from '../stores/configStore';
import { useSettingsStore } from '../stores/settingsStore';

export const BROWSER_TEST_MODE = import.meta.env.MODE === 'browser-test';

export const RENDER_FAULT_PATH = '/__render-fault';

/** Local-storage key of records a browser test adds to the built-in mock server at start. */
export const MOCK_ADDITIONS_KEY = 'kelvora-test-mock-additions';

function RenderFault(): never {
  throw new Error('Render fault requested by the browser test suite');
}

export function browserTestRoutes(): RouteObject[] {
  return BROWSER_TEST_MODE ? [{ path: RENDER_FAULT_PATH.slice(1), element: <RenderFault /> }] : [];
}

declare global {
  interface Window {
    __kelvoraTest?: {
      config: typeof useConfigStore;
      settings: typeof useSettingsStore;
      appState: typeof useAppStateStore;
      /** The built-in mock server's faults: out of reach, writes refused. */
      setMockFaults: typeof setMockFaults;
    };
  }
}

export function exposeStoresForBrowserTests() {
  if (BROWSER_TEST_MODE) {
    window.__kelvoraTest = { config: useConfigStore, settings: useSettingsStore, appState: useAppStateStore, setMockFaults };
    const additions = localStorage.getItem(MOCK_ADDITIONS_KEY);
    if (additions) addToMockServer(JSON.parse(additions) as MockAdditions);
  }
}

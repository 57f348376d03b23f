// Hooks for the browser test suite, present only in builds made with `--mode browser-test`; in
// every other build these functions are empty and the bundler drops what they reference.
import type { RouteObject } from 'react-router';
import { useAppStateStore } from '../stores/appStateStore';
import { useConfigStore } from '../stores/configStore';
import { useSettingsStore } from '../stores/settingsStore';

export const BROWSER_TEST_MODE = import.meta.env.MODE === 'browser-test';

export const RENDER_FAULT_PATH = '/__render-fault';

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
    };
  }
}

export function exposeStoresForBrowserTests() {
  if (BROWSER_TEST_MODE) {
    window.__kelvoraTest = { config: useConfigStore, settings: useSettingsStore, appState: useAppStateStore };
  }
}

import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Theme } from '../stores/settingsStore';
import { DARK_SCHEME_QUERY, useDocumentTheme } from './useDocumentTheme';

/** A colour-scheme preference that the test can switch, with live change notifications. */
function installPreference(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    media: DARK_SCHEME_QUERY,
    get matches() {
      return dark;
    },
    addEventListener: (_type: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_type: string, listener: () => void) => listeners.delete(listener),
  };
  window.matchMedia = ((media: string) => {
    expect(media).toBe(DARK_SCHEME_QUERY);
    return query;
  }) as unknown as typeof window.matchMedia;
  return {
    listeners,
    switchTo(next: boolean) {
      dark = next;
      act(() => listeners.forEach((listener) => listener()));
    },
  };
}

function ThemeUser({ theme }: { theme: Theme }) {
  useDocumentTheme(theme);
  return null;
}

const isDark = () => document.documentElement.classList.contains('dark');
const original = window.matchMedia;

beforeEach(() => document.documentElement.classList.remove('dark'));
afterEach(() => {
  window.matchMedia = original;
});

describe('useDocumentTheme', () => {
  it('"system" follows the preference live, and stops following when the setting changes', () => {
    const preference = installPreference(false);
    const view = render(<ThemeUser theme="system" />);
    expect(isDark()).toBe(false);
    preference.switchTo(true);
    expect(isDark()).toBe(true);
    preference.switchTo(false);
    expect(isDark()).toBe(false);

    view.rerender(<ThemeUser theme="light" />);
    expect(preference.listeners.size).toBe(0);
    preference.switchTo(true);
    expect(isDark()).toBe(false);
  });

  it.each([
    ['dark', false, true],
    ['light', true, false],
    ['system', true, true],
  ] as const)('"%s" with a dark preference of %s gives dark %s', (theme, preferDark, expected) => {
    installPreference(preferDark);
    document.documentElement.classList.toggle('dark', !expected);
    render(<ThemeUser theme={theme} />);
    expect(isDark()).toBe(expected);
  });
});

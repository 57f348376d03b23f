// Applies the theme setting to the whole page through the "dark" class on <html>. "system"
// follows the operating system's colour-scheme preference, also when it changes later.
import { useEffect } from 'react';
import type { Theme } from '../stores/settingsStore';

export const DARK_SCHEME_QUERY = '(prefers-color-scheme: dark)';

function setDark(dark: boolean) {
  document.documentElement.classList.toggle('dark', dark);
}

export function useDocumentTheme(theme: Theme) {
  useEffect(() => {
    if (theme !== 'system') {
      setDark(theme === 'dark');
      return;
    }
    if (typeof window.matchMedia !== 'function') {
      setDark(false);
      return;
    }
    const preference = window.matchMedia(DARK_SCHEME_QUERY);
    const follow = () => setDark(preference.matches);
    follow();
    preference.addEventListener('change', follow);
    return () => preference.removeEventListener('change', follow);
  }, [theme]);
}

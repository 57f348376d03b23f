// What the screens need to know about a failed server call.
import axios from 'axios';
import i18next from 'i18next';

type Translate = (key: string, options?: Record<string, unknown>) => string;

/** A failure raised by the ApiClient without any answer from the server. */
export function isNetworkError(error: unknown): boolean {
  return axios.isAxiosError(error) && !error.response;
}

/** The text to show for a failure. */
export function errorText(error: unknown, fallback?: string, t: Translate = i18next.t as Translate): string {
  const message = error instanceof Error ? error.message : '';
  return message || fallback || t('errors.defaultError');
}

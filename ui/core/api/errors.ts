// What the screens need to know about a failed server call.
import axios from 'axios';
import i18next from 'i18next';

export type Translate = (key: string, options?: Record<string, unknown>) => string;

const globalTranslate: Translate = (key, options) => i18next.t(key, options);

/**
 * A failure of the ApiClient without any answer (refused, unreachable, timed out, aborted):
 * the server could not be reached. An answer with an error status, and any failure the
 * client did not raise, is not one.
 */
export function isNetworkError(error: unknown): boolean {
  return axios.isAxiosError(error) && !error.response;
}

function ownMessage(error: unknown): string {
  if (typeof error === 'string') return error;
  if (typeof error === 'object' && error !== null) {
    const message = (error as { message?: unknown }).message;
    if (typeof message === 'string') return message;
  }
  return '';
}

/**
 * The text to show for a failure: the server's `message` when its answer carries one, else
 * "server error (status)" when it answered, else, without an answer, "server unreachable" or "no
 * answer in time", else the failure's own message, else `fallback`
 * (by default the generic error text).
 */
export function errorText(error: unknown, fallback?: string, t: Translate = globalTranslate): string {
  if (axios.isAxiosError(error) && error.response) {
    const body: unknown = error.response.data;
    const message = typeof body === 'object' && body !== null ? (body as { message?: unknown }).message : undefined;
    if (typeof message === 'string' && message !== '') return message;
    return t('errors.serverError', { status: error.response.status });
  }
  // The transport's own words ("Network Error", "timeout of 15000ms exceeded") are English and
  // technical: a counter gets a text of its own language.
  if (axios.isAxiosError(error) && error.message) {
    return t(error.code === 'ECONNABORTED' || error.code === 'ETIMEDOUT' ? 'errors.timeout' : 'errors.networkError');
  }
  return ownMessage(error) || (fallback ?? t('errors.defaultError'));
}

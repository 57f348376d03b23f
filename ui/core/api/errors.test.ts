import { AxiosError, AxiosHeaders, type AxiosResponse } from 'axios';
import i18next from 'i18next';
import { describe, expect, it } from 'vitest';
import { errorText, isNetworkError } from './errors';

const config = { headers: new AxiosHeaders() };
const answered = (status: number, data: unknown) =>
  new AxiosError(`Request failed with status code ${status}`, 'ERR_BAD_RESPONSE', config, {}, {
    status,
    statusText: '',
    data,
    headers: {},
    config,
  } as AxiosResponse);
const unanswered = (message = 'Network Error', code = 'ERR_NETWORK') => new AxiosError(message, code, config, {});

const t = (key: string, options?: Record<string, unknown>) =>
  key === 'errors.serverError' ? `Erreur serveur (${String(options?.status)})` : key === 'errors.defaultError' ? 'Une erreur est survenue' : key;

describe('isNetworkError', () => {
  it.each([
    ['no answer', unanswered(), true],
    ['time-out', unanswered('timeout of 15000ms exceeded', 'ECONNABORTED'), true],
    ['an error status', answered(500, ''), false],
    ['a 401', answered(401, {}), false],
    ['a failure the client did not raise', new TypeError('fetch failed'), false],
    ['nothing', undefined, false],
  ])('%s → %s', (_case, error, expected) => {
    expect(isNetworkError(error)).toBe(expected);
  });
});

describe('errorText', () => {
  it.each([
    ["the server's message", answered(422, { message: 'Stock insuffisant' }), undefined, 'Stock insuffisant'],
    ['an empty message falls to the status text', answered(422, { message: '' }), undefined, 'Erreur serveur (422)'],
    ['a message that is not text', answered(500, { message: { a: 1 } }), undefined, 'Erreur serveur (500)'],
    ['a body that is plain text', answered(502, '<html>Bad gateway</html>'), undefined, 'Erreur serveur (502)'],
    ['no answer', unanswered(), undefined, 'errors.networkError'],
    ['a time-out', unanswered('timeout of 15000ms exceeded', 'ECONNABORTED'), undefined, 'errors.timeout'],
    ['no answer without message: the fallback', unanswered(''), 'Échec', 'Échec'],
    ['another failure: its message', new Error('boom'), 'Échec', 'boom'],
    ['a bare error text from the shell', 'Printer offline', undefined, 'Printer offline'],
    ['no message at all: the given fallback', {}, 'Échec', 'Échec'],
    ['no message, no fallback: the default text', null, undefined, 'Une erreur est survenue'],
  ])('%s', (_case, error, fallback, expected) => {
    expect(errorText(error, fallback, t)).toBe(expected);
  });

  it("uses i18next's own lookup by default", async () => {
    await i18next.init({ lng: 'fr', resources: { fr: { translation: { errors: { serverError: 'Erreur serveur ({{status}})' } } } } });
    expect(errorText(answered(503, null))).toBe('Erreur serveur (503)');
  });
});

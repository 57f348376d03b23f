// The one HTTP client for the inventory server, built on first use and cached until reset.
//
// The client is an axios instance: `get`/`post` with a path, `params`, a JSON body and a
// per-request `timeout`, and `request({ url, method, data, headers })` for the general case
// (the offline queue replays through it). Every request reads the current base URL and token
// from the bound configuration. Failures are AxiosErrors: ERR_BAD_RESPONSE with `response`
// when the server answered outside 200–299, ERR_NETWORK or ECONNABORTED without `response`
// when it did not answer.
import axios, { type AxiosError, type AxiosInstance, type InternalAxiosRequestConfig } from 'axios';
import { isInShell } from '../bridge/commands';
import { MOCK_FESTIVAL_URL, reseedMockServer } from './mock/mockServer';
import { pageReload } from './pageReload';
import { createMockAdapter } from './transports/mockTransport';
import { DEFAULT_TIMEOUT_MS, shellAdapter } from './transports/shellTransport';
import { webAdapter } from './transports/webTransport';

export type ApiClient = AxiosInstance;

export interface ApiConfig {
  apiBaseUrl: string;
  apiToken: string;
}

const SIGNED_OUT: () => ApiConfig = () => ({ apiBaseUrl: '', apiToken: '' });

let readConfig: () => ApiConfig = SIGNED_OUT;
let client: ApiClient | null = null;

/** Told at the end of every request: true when the server answered (any status), false when not. */
export type AnswerListener = (answered: boolean) => void;

const answerListeners = new Set<AnswerListener>();

/**
 * Listens to the end of every request of every client built from now on or before: whether the
 * server answered it. Requests the kiosk cancelled itself say nothing. Returns the unsubscribe.
 */
export function onServerAnswer(listener: AnswerListener): () => void {
  answerListeners.add(listener);
  return () => answerListeners.delete(listener);
}

function tellAnswered(answered: boolean): void {
  for (const listener of answerListeners) listener(answered);
}

/** Installs where the client reads `apiBaseUrl` and `apiToken`, then drops the cached client. */
export function bindApiConfig(source: () => ApiConfig): void {
  readConfig = source;
  resetApiClient();
}

/** Drops the cached client (the next request builds a new one); renews the festival mock data. */
export function resetApiClient(): void {
  if (readConfig().apiBaseUrl === MOCK_FESTIVAL_URL) reseedMockServer();
  client = null;
}

export function getApiClient(): ApiClient {
  client ??= buildClient(readConfig().apiBaseUrl);
  return client;
}

function chooseTransport(baseUrl: string) {
  if (isInShell()) return shellAdapter;
  if (baseUrl.startsWith('mock://')) return createMockAdapter(baseUrl);
  return webAdapter;
}

/** Bodies go out as given when they are text, as JSON text otherwise. */
function bodyToText(data: unknown): string | undefined {
  if (data === undefined || data === null) return undefined;
  return typeof data === 'string' ? data : JSON.stringify(data);
}

function buildClient(baseUrl: string): ApiClient {
  const instance = axios.create({
    baseURL: baseUrl,
    timeout: DEFAULT_TIMEOUT_MS,
    headers: { 'Content-Type': 'application/json', Accept: 'application/json, text/plain, */*' },
    adapter: chooseTransport(baseUrl),
    transformRequest: [bodyToText],
  });
  instance.interceptors.request.use(applyCurrentConfig);
  instance.interceptors.response.use((response) => {
    tellAnswered(true);
    return response;
  }, onFailure);
  return instance;
}

function applyCurrentConfig(config: InternalAxiosRequestConfig): InternalAxiosRequestConfig {
  const { apiBaseUrl, apiToken } = readConfig();
  if (apiToken) config.headers.set('Authorization', `Bearer ${apiToken}`);
  if (apiBaseUrl) config.baseURL = apiBaseUrl;
  return config;
}

/** The connection check reads one renter; its 401 means "bad token", not "sign out". */
function isConnectionCheck(config: InternalAxiosRequestConfig | undefined): boolean {
  if (!config) return false;
  const [path, query] = (config.url ?? '').split('?', 2);
  const params = config.params as Record<string, unknown> | undefined;
  const perPage = params?.per_page ?? new URLSearchParams(query ?? '').get('per_page');
  return path.endsWith('/renters') && perPage != null && String(perPage) === '1';
}

function onFailure(error: unknown): Promise<never> {
  if (axios.isAxiosError(error) && !axios.isCancel(error) && error.code !== 'ERR_CANCELED') tellAnswered(error.response !== undefined);
  if (axios.isAxiosError(error) && error.response?.status === 401) {
    const failure = error as AxiosError;
    if (!isConnectionCheck(failure.config) && window.location.pathname !== '/setup') signOut();
  }
  return Promise.reject(error);
}

/**
 * A rejected token: forget the configuration until the page is up again (requests in the
 * meantime go out without a token) and reload at the setup screen, whose boot binds the
 * stores anew. The stores themselves are left as they are.
 */
function signOut(): void {
  readConfig = SIGNED_OUT;
  client = null;
  pageReload.at('/setup');
}

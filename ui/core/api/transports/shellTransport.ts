// Requests through the shell's HTTP facility. The facility is not bound by the web view's
// cross-origin rules; the shell only lets through hosts on its allow-list.
import {
  AxiosError,
  AxiosHeaders,
  CanceledError,
  type AxiosAdapter,
  type AxiosResponse,
  type InternalAxiosRequestConfig,
} from 'axios';
import { settleAnswer, timeoutError } from './answer';

export const DEFAULT_TIMEOUT_MS = 15000;

interface RawRequest {
  method: string;
  url: string;
  headers: Record<string, string>;
  body?: string;
  signal: AbortSignal;
}

interface RawAnswer {
  status: number;
  statusText: string;
  headers: Record<string, string>;
  body: string;
}

type RequestFunction = (request: RawRequest) => Promise<RawAnswer>;

let requestFunction: Promise<RequestFunction> | null = null;

/** Loaded on the first request and shared by all later ones (concurrent first requests included). */
function obtainRequestFunction(): Promise<RequestFunction> {
  requestFunction ??= import('../../shell/http').then(
    ({ shellHttpRequest }): RequestFunction =>
      ({ signal, ...request }) => {
        const call = shellHttpRequest(request);
        if (signal.aborted) call.cancel();
        else signal.addEventListener('abort', () => call.cancel(), { once: true });
        return call.response;
      },
    (error: unknown): RequestFunction => {
      console.warn('[API] shell HTTP facility unavailable, falling back to fetch:', error);
      return viaFetch;
    },
  );
  return requestFunction;
}

async function viaFetch({ method, url, headers, body, signal }: RawRequest): Promise<RawAnswer> {
  const response = await fetch(url, { method, headers, body, signal });
  const answerHeaders: Record<string, string> = {};
  response.headers.forEach((value, name) => {
    answerHeaders[name] = value;
  });
  return { status: response.status, statusText: response.statusText, headers: answerHeaders, body: await response.text() };
}

function paramText(value: unknown): string {
  if (value instanceof Date) return value.toISOString();
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

/**
 * The base URL followed directly by the path (nothing added or removed between them, so a
 * base ending in "/" gives "//"), unless the path is itself absolute; then every present
 * query parameter in the order given.
 */
export function buildShellUrl(baseUrl: string, path: string, params?: unknown): string {
  let url = path.startsWith('http') ? path : baseUrl + path;
  const entries: [string, unknown][] =
    params instanceof URLSearchParams
      ? [...params.entries()]
      : params && typeof params === 'object'
        ? Object.entries(params)
        : [];
  const query = entries
    .filter(([, value]) => value !== undefined && value !== null)
    .map(([name, value]) => `${encodeURIComponent(name)}=${encodeURIComponent(paramText(value))}`)
    .join('&');
  if (query) url += (url.includes('?') ? '&' : '?') + query;
  return url;
}

/** Headers whose value is a plain value, as text; absent, false and structured values are left out. */
export function plainHeaders(headers: InternalAxiosRequestConfig['headers']): Record<string, string> {
  const plain: Record<string, string> = {};
  const entries: [string, unknown][] = Object.entries(AxiosHeaders.from(headers).toJSON());
  for (const [name, value] of entries) {
    if (typeof value === 'string' || typeof value === 'number' || value === true) plain[name] = String(value);
  }
  return plain;
}

function bodyText(data: unknown): string | undefined {
  if (data === undefined || data === null) return undefined;
  return typeof data === 'string' ? data : JSON.stringify(data);
}

export const shellAdapter: AxiosAdapter = async (config) => {
  const send = await obtainRequestFunction();
  const method = (config.method ?? 'get').toUpperCase();
  const url = buildShellUrl(config.baseURL ?? '', config.url ?? '', config.params);
  const request = { method, url };
  const timeout = config.timeout ?? DEFAULT_TIMEOUT_MS;
  const controller = new AbortController();
  const callerSignal = config.signal as AbortSignal | undefined;

  return new Promise<AxiosResponse>((resolve, reject) => {
    let settled = false;
    const finish = () => {
      settled = true;
      clearTimeout(timer);
      callerSignal?.removeEventListener?.('abort', onCallerAbort);
    };
    const giveUp = (failure: AxiosError) => {
      if (settled) return;
      finish();
      controller.abort();
      reject(failure);
    };
    const onCallerAbort = () => giveUp(new CanceledError(undefined, config, request));
    const timer = timeout > 0 ? setTimeout(() => giveUp(timeoutError(timeout, config, request)), timeout) : undefined;
    if (callerSignal?.aborted) return onCallerAbort();
    callerSignal?.addEventListener?.('abort', onCallerAbort);

    send({ method, url, headers: plainHeaders(config.headers), body: bodyText(config.data), signal: controller.signal }).then(
      (answer) => {
        if (settled) return;
        finish();
        // The body goes on as text; the client's response transform parses JSON and keeps
        // any other text as it is.
        const response: AxiosResponse = {
          data: answer.body,
          status: answer.status,
          statusText: answer.statusText,
          headers: AxiosHeaders.from(answer.headers),
          config,
          request,
        };
        try {
          resolve(settleAnswer(response));
        } catch (failure) {
          reject(failure);
        }
      },
      (cause: unknown) => {
        if (settled) return;
        finish();
        const failure = new AxiosError('Network Error', AxiosError.ERR_NETWORK, config, request);
        failure.cause = cause instanceof Error ? cause : new Error(String(cause));
        reject(failure);
      },
    );
  });
};

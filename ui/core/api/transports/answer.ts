// What every real transport does with an answer once it has one.
import { AxiosError, type AxiosResponse } from 'axios';

/** A status from 200 to 299 gives the response; any other status fails with the response attached. */
export function settleAnswer(response: AxiosResponse): AxiosResponse {
  if (response.status >= 200 && response.status < 300) return response;
  throw new AxiosError(
    `Request failed with status code ${response.status}`,
    AxiosError.ERR_BAD_RESPONSE,
    response.config,
    response.request,
    response,
  );
}

/** The failure of a request that got no answer within `timeout` ms. */
export function timeoutError(timeout: number, config: AxiosResponse['config'], request?: unknown): AxiosError {
  return new AxiosError(`timeout of ${timeout}ms exceeded`, AxiosError.ECONNABORTED, config, request);
}

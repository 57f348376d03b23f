// Requests answered by the in-memory mock server (plain browser, "mock://" base URLs).
import { AxiosError, AxiosHeaders, type AxiosAdapter } from 'axios';
import { handleMockRequest, MockFailure, refreshMockServerFor } from '../mock/mockServer';

export function createMockAdapter(baseUrl: string): AxiosAdapter {
  return async (config) => {
    const request = { method: (config.method ?? 'get').toUpperCase(), url: config.url ?? '' };
    refreshMockServerFor(config.baseURL || baseUrl);
    try {
      const answer = handleMockRequest({
        method: config.method,
        path: config.url ?? '',
        params: config.params,
        body: config.data,
      });
      // A copy, as a real server would send: later changes to the dataset must not reach
      // answers the UI already holds.
      return {
        data: structuredClone(answer.data),
        status: answer.status,
        statusText: 'OK',
        headers: new AxiosHeaders(),
        config,
        request,
      };
    } catch (failure) {
      if (!(failure instanceof MockFailure)) throw failure;
      const response =
        failure.status === undefined
          ? undefined
          : {
              data: { message: failure.message },
              status: failure.status,
              statusText: failure.status === 404 ? 'Not Found' : 'Unprocessable Content',
              headers: new AxiosHeaders(),
              config,
              request,
            };
      throw new AxiosError(failure.message, failure.code, config, request, response);
    }
  };
}

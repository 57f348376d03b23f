// The shell's HTTP facility as the page sees it: one request in, one answer (or a failure
// without any answer) out. Requests run in the shell, off the window's thread.
import { invokeCommand } from '../bridge/commands';

export interface ShellHttpRequest {
  method: string;
  url: string;
  headers: Record<string, string>;
  body?: string;
}

export interface ShellHttpResponse {
  status: number;
  statusText: string;
  headers: Record<string, string>;
  body: string;
}

let nextRequestId = 1;

export interface ShellHttpCall {
  /** Settles with the answer, or rejects with the shell's error text when nothing answered. */
  response: Promise<ShellHttpResponse>;
  /** Ends the request at once; `response` then rejects with "cancelled". */
  cancel(): void;
}

export function shellHttpRequest(request: ShellHttpRequest): ShellHttpCall {
  const requestId = `http-${Date.now()}-${nextRequestId++}`;
  const response = invokeCommand<ShellHttpResponse>('http.fetch', { requestId, ...request });
  return {
    response,
    cancel() {
      invokeCommand('http.cancel', { requestId }).catch(() => undefined);
    },
  };
}

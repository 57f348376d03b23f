import type { AxiosError } from 'axios';
// A stand-in for the shell's command bridge that answers the HTTP facility's commands, so
// the client can be tested through its real shell transport.
import type { ShellHttpRequest, ShellHttpResponse } from '../../shell/http';

export type FakeReply = Partial<ShellHttpResponse> | { fail: string } | 'hang';

export interface FakeShell {
  /** Requests as the facility received them, in order. */
  requests: ShellHttpRequest[];
  /** Ids of the requests the page cancelled. */
  cancelled: string[];
}

export function jsonReply(status: number, body: unknown): Partial<ShellHttpResponse> {
  return { status, body: JSON.stringify(body), headers: { 'content-type': 'application/json' } };
}

export function installFakeShell(reply: (request: ShellHttpRequest) => FakeReply | Promise<FakeReply>): FakeShell {
  const shell: FakeShell = { requests: [], cancelled: [] };
  const hanging = new Map<string, (reason: unknown) => void>();
  window.kelvora = {
    async invoke(name, args) {
      if (name === 'http.cancel') {
        const id = String(args.requestId);
        shell.cancelled.push(id);
        hanging.get(id)?.('cancelled');
        return null;
      }
      if (name !== 'http.fetch') throw `Command ${name} not found`;
      const { requestId, ...request } = args as unknown as ShellHttpRequest & { requestId: string };
      shell.requests.push(request);
      const answer = await reply(request);
      if (answer === 'hang') return new Promise((_, reject) => hanging.set(requestId, reject));
      if ('fail' in answer) throw answer.fail;
      return { status: 200, statusText: 'OK', headers: {}, body: '', ...answer };
    },
  };
  return shell;
}

export function removeFakeShell(): void {
  delete window.kelvora;
}

/** The failure a request ends with; a request that succeeds fails the test. */
export async function failureOf(request: Promise<unknown>): Promise<AxiosError> {
  try {
    await request;
  } catch (error) {
    return error as AxiosError;
  }
  throw new Error('expected the request to fail');
}

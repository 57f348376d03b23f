import axios from 'axios';
import { getApiClient } from '../client';

export interface ConnectionCheck {
  ok: boolean;
  /** The server answered at all, whatever the status. */
  reachable: boolean;
  /** The status of the server's answer, when there was one. */
  status?: number;
}

/**
 * Reads one renter with a short time-out. Never fails; the caller words the outcome in the
 * language it shows.
 */
export async function testConnection(): Promise<ConnectionCheck> {
  try {
    const { status } = await getApiClient().get('/renters', { params: { per_page: 1 }, timeout: 5000 });
    return { ok: true, reachable: true, status };
  } catch (error) {
    const status = axios.isAxiosError(error) ? error.response?.status : undefined;
    if (status === undefined) return { ok: false, reachable: false };
    return { ok: false, reachable: true, status };
  }
}

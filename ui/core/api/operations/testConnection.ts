import axios from 'axios';
import { getApiClient } from '../client';

export interface ConnectionCheck {
  ok: boolean;
  /** The server answered at all, whatever the status. */
  reachable: boolean;
  status?: number;
  message?: string;
}

/**
 * Reads one renter with a short time-out. Never fails. The messages are French in both
 * interface languages.
 */
export async function testConnection(): Promise<ConnectionCheck> {
  try {
    const { status } = await getApiClient().get('/renters', { params: { per_page: 1 }, timeout: 5000 });
    return { ok: true, reachable: true, status };
  } catch (error) {
    const status = axios.isAxiosError(error) ? error.response?.status : undefined;
    if (status === undefined) {
      return { ok: false, reachable: false, message: "Serveur injoignable — vérifiez l'URL et votre connexion." };
    }
    const message =
      status === 401 || status === 403
        ? `Jeton invalide ou expiré (HTTP ${status}).`
        : `Erreur serveur (HTTP ${status}).`;
    return { ok: false, reachable: true, status, message };
  }
}

// The one HTTP client for the inventory server.
import axios, { type AxiosInstance } from 'axios';

export type ApiClient = AxiosInstance;

export interface ApiConfig {
  apiBaseUrl: string;
  apiToken: string;
}

let readConfig: () => ApiConfig = () => ({ apiBaseUrl: '', apiToken: '' });
let client: ApiClient | null = null;

export function bindApiConfig(source: () => ApiConfig): void {
  readConfig = source;
  resetApiClient();
}

export function resetApiClient(): void {
  client = null;
}

export function getApiClient(): ApiClient {
  if (!client) client = axios.create({ baseURL: readConfig().apiBaseUrl, timeout: 15000 });
  return client;
}

// Requests through the web view's own fetch, for a real server outside the shell.
import axios, { AxiosError, type AxiosAdapter } from 'axios';
import { settleAnswer } from './answer';

export const webAdapter: AxiosAdapter = async (config) => {
  const fetchAdapter = axios.getAdapter('fetch', config);
  try {
    // Status checking stays here so that every transport fails bad answers alike.
    const response = await fetchAdapter({ ...config, validateStatus: null });
    response.config = config;
    return settleAnswer(response);
  } catch (failure) {
    if (axios.isAxiosError(failure) && failure.code === AxiosError.ETIMEDOUT && !failure.response) {
      failure.code = AxiosError.ECONNABORTED;
    }
    throw failure;
  }
};

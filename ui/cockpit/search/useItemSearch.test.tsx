import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, renderHook } from '@testing-library/react';
import { AxiosError, AxiosHeaders } from 'axios';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SearchResult } from '../../core/api/operations/searchItems';
import { useAppStateStore } from '../../core/stores/appStateStore';
import { useSettingsStore } from '../../core/stores/settingsStore';
import { useItemSearch } from './useItemSearch';

const get = vi.fn();
vi.mock('../../core/api/client', () => ({ getApiClient: () => ({ get }) }));

const item = (id: number, name = `Item ${id}`): SearchResult => ({ type: 'item', id, item_id: id, uuid: `u${id}`, name, code: null });
const DEFAULT_LIST = [item(1), item(2)];

/** Answers per search text; a function answer lets a test hold the answer back. */
let replies: Record<string, SearchResult[] | (() => Promise<SearchResult[]>)>;

const askedTexts = () => get.mock.calls.map(([, config]) => config.params.q);
const names = (results: SearchResult[]) => results.map((r) => r.name);

function deferred() {
  let resolve!: (results: SearchResult[]) => void;
  const promise = new Promise<SearchResult[]>((done) => (resolve = done));
  return { answer: () => promise, resolve };
}

function mount() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: 300_000 } } });
  const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
  return renderHook(({ text }) => useItemSearch(text), { wrapper, initialProps: { text: '' } });
}

/** Lets `ms` pass, then lets the renders, requests and answers that follow run to their end. */
async function wait(ms: number) {
  await act(() => vi.advanceTimersByTimeAsync(ms));
  for (let round = 0; round < 3; round += 1) await act(() => vi.advanceTimersByTimeAsync(0));
}

beforeEach(() => {
  vi.useFakeTimers();
  useSettingsStore.setState({ searchSynonyms: '' });
  useAppStateStore.setState({ isOnline: true });
  replies = { '*': DEFAULT_LIST };
  get.mockReset().mockImplementation(async (_url: string, config: { params: { q: string } }) => {
    const reply = replies[config.params.q] ?? [];
    const results = typeof reply === 'function' ? await reply() : reply;
    return { data: { results } };
  });
});

afterEach(() => {
  vi.useRealTimers();
});

describe('useItemSearch', () => {
  it('shows the default list for the empty field, asked as "*" with limit 10', async () => {
    const { result } = mount();
    await wait(0);
    expect(get).toHaveBeenCalledExactlyOnceWith('/kiosk/search', { params: { q: '*', limit: 10 } });
    expect(result.current).toEqual({ searchResults: DEFAULT_LIST, isSearching: false, offline: false });
  });

  it('sends one request per pause in typing, with the trimmed text', async () => {
    replies.per = [item(5, 'Perceuse')];
    const { result, rerender } = mount();
    await wait(0);
    for (const text of ['p', 'pe', ' per ']) {
      rerender({ text });
      await wait(200);
    }
    expect(askedTexts()).toEqual(['*']);
    await wait(50);
    expect(askedTexts()).toEqual(['*', 'per']);
    expect(names(result.current.searchResults)).toEqual(['Perceuse']);

    // Blanks around the text make the same query: its cached answer is shown again.
    rerender({ text: 'per  ' });
    await wait(250);
    expect(askedTexts()).toEqual(['*', 'per']);
  });

  it('searches the synonyms and hides an item whose units are listed', async () => {
    useSettingsStore.setState({ searchSynonyms: 'perceuse: foreuse, drill' });
    replies.drill = [item(7, 'Drill')];
    replies.perceuse = [item(5, 'Perceuse'), { ...item(6, 'Perceuse — A1'), type: 'variant', item_id: 5 }];
    const { result, rerender } = mount();
    rerender({ text: 'drill' });
    await wait(250);
    expect(askedTexts()).toEqual(['*', 'drill', 'perceuse', 'foreuse']);
    expect(names(result.current.searchResults)).toEqual(['Drill', 'Perceuse — A1']);
  });

  it('asks again when the synonyms change for the same text', async () => {
    const { rerender } = mount();
    rerender({ text: 'drill' });
    await wait(250);
    act(() => useSettingsStore.setState({ searchSynonyms: 'perceuse: drill' }));
    await wait(0);
    expect(askedTexts()).toEqual(['*', 'drill', 'drill', 'perceuse']);
  });

  it('keeps the previous results while a query runs and never shows a late answer for an older text', async () => {
    const slow = deferred();
    const fast = deferred();
    replies.dr = slow.answer;
    replies.drill = fast.answer;
    const { result, rerender } = mount();
    await wait(0);
    rerender({ text: 'dr' });
    await wait(250);
    rerender({ text: 'drill' });
    await wait(250);
    expect(result.current).toEqual({ searchResults: DEFAULT_LIST, isSearching: true, offline: false });

    fast.resolve([item(9, 'Drill')]);
    await wait(0);
    slow.resolve([item(8, 'Dr old')]);
    await wait(0);
    expect(result.current).toEqual({ searchResults: [item(9, 'Drill')], isSearching: false, offline: false });
  });

  it('shows no results once a query has failed', async () => {
    replies.zz = () => Promise.reject(new Error('Network Error'));
    const { result, rerender } = mount();
    await wait(0);
    rerender({ text: 'zz' });
    await wait(250);
    expect(result.current).toEqual({ searchResults: [], isSearching: false, offline: false });
  });

  it.each([
    ['online', true, ['*', '*'], ['Item 3']],
    ['offline', false, ['*'], names(DEFAULT_LIST)],
  ])('%s, asks again every 30 s for the results shown, as other counters change the stock', async (_, isOnline, asked, shown) => {
    useAppStateStore.setState({ isOnline });
    const { result } = mount();
    await wait(0);
    replies['*'] = [item(3)];
    await wait(30_000);
    expect(askedTexts()).toEqual(asked);
    expect(names(result.current.searchResults)).toEqual(shown);
  });

  const refusal = new AxiosError('Request failed', 'ERR_BAD_RESPONSE', undefined, undefined, {
    status: 500,
    statusText: '',
    headers: {},
    config: { headers: new AxiosHeaders() },
    data: {},
  });
  const unanswered = () => Promise.reject(new AxiosError('Network Error', 'ERR_NETWORK'));
  it.each([
    { case: 'a search left without an answer', isOnline: true, reply: unanswered, offline: true },
    { case: 'a search the server refused', isOnline: true, reply: () => Promise.reject(refusal), offline: false },
    { case: 'nothing found while the last probe found the server out of reach', isOnline: false, reply: [], offline: true },
  ])('$case → offline: $offline', async ({ isOnline, reply, offline }) => {
    useAppStateStore.setState({ isOnline });
    replies.zz = reply;
    const { result, rerender } = mount();
    rerender({ text: 'zz' });
    await wait(250);
    expect(result.current).toEqual({ searchResults: [], isSearching: false, offline });
  });
});

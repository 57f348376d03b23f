import { QueryClient, QueryClientProvider, useQuery } from '@tanstack/react-query';
import { act, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { OPEN_RENTALS_KEY } from '../api/queryKeys';
import { useAppStateStore } from '../stores/appStateStore';
import { useServerFreshness } from './useServerFreshness';

const fetchOpen = vi.fn<() => Promise<string>>();

function Screen() {
  useServerFreshness();
  // Fresh for ever unless refreshed: any second fetch comes from the hook.
  const { data } = useQuery({ queryKey: OPEN_RENTALS_KEY, queryFn: fetchOpen, staleTime: Infinity });
  return <p>{data}</p>;
}

async function settle() {
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

beforeEach(() => {
  let answers = 0;
  fetchOpen.mockReset().mockImplementation(async () => `answer ${++answers}`);
});

describe('useServerFreshness', () => {
  it.each([
    { from: false, to: true, shown: 'answer 2' },
    { from: true, to: false, shown: 'answer 1' },
    { from: true, to: true, shown: 'answer 1' },
  ])('isOnline $from → $to: the list on screen shows $shown', async ({ from, to, shown }) => {
    useAppStateStore.setState({ isOnline: from });
    render(
      <QueryClientProvider client={new QueryClient()}>
        <Screen />
      </QueryClientProvider>,
    );
    expect(await screen.findByText('answer 1')).toBeInTheDocument();
    act(() => useAppStateStore.setState({ isOnline: to }));
    await settle();
    // A refetch can take longer than one turn on a loaded machine: wait for what should show.
    expect(await screen.findByText(shown)).toBeInTheDocument();
    expect(fetchOpen).toHaveBeenCalledTimes(shown === 'answer 2' ? 2 : 1);
  });
});

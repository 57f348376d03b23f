import { act, render, renderHook, screen, waitFor } from '@testing-library/react';
import { toast } from 'sonner';
import { afterEach, describe, expect, it } from 'vitest';
import { AppToaster } from './AppToaster';
import { useFeedbackToast } from './feedbackToast';

const shown = () => [...document.querySelectorAll('[data-sonner-toast]')].map((el) => el.textContent);

function setup() {
  render(<AppToaster theme="light" />);
  return renderHook(() => useFeedbackToast()).result.current;
}

describe('running feedback toast', { timeout: 10000 }, () => {
  afterEach(() => act(() => void toast.dismiss()));

  it('takes each new message over in the toast on screen, without the action of the one before', async () => {
    const show = setup();
    act(() => show('success', 'Radio added', { action: { label: 'Print', onClick: () => {} } }));
    await screen.findByRole('button', { name: 'Print' });
    const element = document.querySelector('[data-sonner-toast]');

    act(() => show('warning', 'Unknown code'));
    await screen.findByText('Unknown code');
    expect(document.querySelector('[data-sonner-toast]')).toBe(element);
    expect(element).toHaveAttribute('data-type', 'warning');
    expect(shown()).toEqual(['Unknown code']);
    expect(screen.queryByRole('button', { name: 'Print' })).toBeNull();
  });

  it.each([
    ['dismissed', async () => act(() => void toast.dismiss())],
    ['closed with its button', async () => act(() => screen.getByRole('button', { name: /close/i }).click())],
    ['at the end of its time', () => waitFor(() => expect(screen.getByText('first').closest('[data-removed]')).toHaveAttribute('data-removed', 'true'), { timeout: 5000 })],
  ])('shows the next message in a new toast once the running one was %s', async (_case, close) => {
    const show = setup();
    act(() => show('success', 'first'));
    await screen.findByText('first');
    // The next message comes while the closed one is still leaving.
    await close();
    act(() => show('success', 'second'));
    await screen.findByText('second');
    // Still there once the first one's leaving is over.
    await new Promise((resolve) => setTimeout(resolve, 400));
    expect(shown()).toEqual(['second']);
  });
});

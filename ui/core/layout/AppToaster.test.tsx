import { act, render, screen, waitFor } from '@testing-library/react';
import { toast } from 'sonner';
import { afterEach, describe, expect, it } from 'vitest';
import { AppToaster } from './AppToaster';

const shown = () => [...document.querySelectorAll('[data-sonner-toast]')].map((el) => el.textContent);

describe('toast area', () => {
  afterEach(() => act(() => void toast.dismiss()));

  it.each([
    ['a success after a success', () => toast.success('first'), ['second']],
    ['a success after a warning', () => toast.warning('first'), ['second']],
    ['a success after an error', () => toast.error('first'), ['second', 'first']],
    ['a success after a toast given longer', () => toast.info('first', { duration: 8000 }), ['second', 'first']],
  ])('%s', async (_case, showFirst, expected) => {
    render(<AppToaster theme="light" />);
    act(() => void showFirst());
    await screen.findByText('first');
    act(() => void toast.success('second'));
    await screen.findByText('second');
    await waitFor(() => expect(shown()).toEqual(expected));
  });
});

import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { SuccessOverlay } from './SuccessOverlay';

afterEach(() => {
  vi.useRealTimers();
});

it('ends by itself at 3 s, once', () => {
  vi.useFakeTimers();
  const onDismiss = vi.fn();
  render(<SuccessOverlay message="Emprunt validé !" subMessage="Pour Zoé" onDismiss={onDismiss} />);

  act(() => vi.advanceTimersByTime(2900));
  expect(onDismiss).not.toHaveBeenCalled();
  act(() => vi.advanceTimersByTime(100));
  expect(onDismiss).toHaveBeenCalledOnce();

  // Still on screen while its parent has not removed it: a late click ends nothing twice.
  fireEvent.click(screen.getByRole('alertdialog', { name: 'Emprunt validé !' }));
  act(() => vi.advanceTimersByTime(3000));
  expect(onDismiss).toHaveBeenCalledOnce();
});

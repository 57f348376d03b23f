import { act, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { initI18n } from '../i18n';
import { SlowServerNote, useSlowAfter } from './SlowServerNote';

beforeAll(() => initI18n('fr'));
beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** Waiting or not, then this many milliseconds, then whether the wait is called slow. */
type Step = [active: boolean, elapseMs: number, slow: boolean];

describe('useSlowAfter', () => {
  it.each<[string, Step[]]>([
    ['nothing before 3 s, slow at 3 s', [[true, 2999, false], [true, 1, true]]],
    ['no longer slow the moment the wait ends', [[true, 3000, true], [false, 0, false]]],
    ['a wait that ends early is never slow', [[true, 2999, false], [false, 5000, false]]],
    ['a new wait counts from zero', [[true, 2000, false], [false, 0, false], [true, 2999, false], [true, 1, true]]],
    ['a new wait after a slow one counts from zero', [[true, 3000, true], [false, 0, false], [true, 2999, false], [true, 1, true]]],
    ['not waiting is never slow', [[false, 10_000, false]]],
  ])('%s', (_, steps) => {
    const renders: [active: boolean, slow: boolean][] = [];
    const { result, rerender } = renderHook(
      ({ active }) => {
        const slow = useSlowAfter(active);
        renders.push([active, slow]);
        return slow;
      },
      { initialProps: { active: false } },
    );
    for (const [active, elapseMs, slow] of steps) {
      rerender({ active });
      act(() => vi.advanceTimersByTime(elapseMs));
      expect(result.current).toBe(slow);
    }
    // Not even one frame calls a finished wait slow.
    expect(renders.filter(([active, slow]) => !active && slow)).toEqual([]);
  });

  it('counts the delay it is given', () => {
    const { result } = renderHook(() => useSlowAfter(true, 500));
    act(() => vi.advanceTimersByTime(499));
    expect(result.current).toBe(false);
    act(() => vi.advanceTimersByTime(1));
    expect(result.current).toBe(true);
  });

  it.each<[string, (view: { rerender: (props: { active: boolean }) => void; unmount: () => void }) => void]>([
    ['the wait ends', (view) => view.rerender({ active: false })],
    ['the screen goes away', (view) => view.unmount()],
  ])('leaves no timer behind when %s', (_, stop) => {
    const view = renderHook(({ active }) => useSlowAfter(active), { initialProps: { active: true } });
    expect(vi.getTimerCount()).toBe(1);
    stop(view);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('SlowServerNote', () => {
  it('shows the still, translated note after 3 s of waiting and takes it away when the wait ends', () => {
    const { rerender } = render(<SlowServerNote active />);
    act(() => vi.advanceTimersByTime(2999));
    expect(screen.queryByRole('status')).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    const note = screen.getByRole('status');
    expect(note).toHaveTextContent('Serveur lent…');
    expect(note.className).not.toMatch(/animate|transition/);
    rerender(<SlowServerNote active={false} />);
    expect(screen.queryByRole('status')).toBeNull();
  });
});

import { render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { RenderErrorBoundary } from './RenderErrorBoundary';

function FailingPanel(): never {
  throw new Error('rental list <broken>');
}

describe('RenderErrorBoundary', () => {
  it('replaces its children with the error screen and logs the component chain', () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const view = render(
      <RenderErrorBoundary>
        <section>
          <FailingPanel />
        </section>
      </RenderErrorBoundary>,
    );

    const heading = screen.getByRole('heading', { name: 'Erreur de rendu' });
    expect(heading).toHaveStyle({ fontSize: '22px' });
    const [message, stack] = view.container.querySelectorAll('pre');
    expect(message.textContent).toBe('rental list <broken>');
    expect(stack.textContent).toContain('FailingPanel');
    expect(stack).toHaveStyle({ fontSize: '12px', color: 'rgb(102, 102, 102)' });
    expect(screen.getByRole('alert')).toHaveStyle({ padding: '32px', color: 'rgb(187, 0, 0)' });

    const boundaryLine = log.mock.calls.find((call) => call[0] === '[ErrorBoundary]');
    expect(boundaryLine?.[1]).toBeInstanceOf(Error);
    expect(boundaryLine?.[2]).toMatch(/FailingPanel[\s\S]*section/);

    // The screen stays until the page is reloaded, also when the failing part goes away.
    view.rerender(
      <RenderErrorBoundary>
        <p>fine again</p>
      </RenderErrorBoundary>,
    );
    expect(screen.getByRole('heading', { name: 'Erreur de rendu' })).toBeInTheDocument();
    expect(screen.queryByText('fine again')).toBeNull();
  });

  it('shows a thrown non-error value as its message', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const Thrower = (): never => {
      throw 'plain text failure';
    };
    const view = render(
      <RenderErrorBoundary>
        <Thrower />
      </RenderErrorBoundary>,
    );
    expect(view.container.querySelector('pre')?.textContent).toBe('plain text failure');
  });
});

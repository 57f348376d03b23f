import { act, render, screen } from '@testing-library/react';
import { expect, it } from 'vitest';
import { announce, LiveRegion } from './LiveRegion';

it('says each announcement as a new paragraph, the same words again too, and nothing for blank text', () => {
  render(<LiveRegion />);
  const region = screen.getByTestId('live-region');
  expect(region).toHaveAttribute('aria-live', 'polite');
  expect(region).toBeEmptyDOMElement();

  act(() => announce('Caisse ajouté au panier'));
  const first = region.firstElementChild;
  expect(region).toHaveTextContent('Caisse ajouté au panier');

  // A reader says what is added to a region: the repeat must be a new node, not the same text left.
  act(() => announce('Caisse ajouté au panier'));
  expect(region.children).toHaveLength(1);
  expect(region.firstElementChild).not.toBe(first);

  const second = region.firstElementChild;
  act(() => announce('  '));
  expect(region.firstElementChild).toBe(second);
});

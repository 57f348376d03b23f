import { fireEvent, render } from '@testing-library/react';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { initI18n } from '../i18n';
import { Modal } from './Modal';
import { LAYER_OPEN_ATTRIBUTE } from './useDismissibleLayer';

beforeAll(() => initI18n('fr'));

const escape = () => fireEvent.keyDown(document.body, { key: 'Escape' });
const marked = () => document.documentElement.hasAttribute(LAYER_OPEN_ATTRIBUTE);

describe('Modal over Modal', () => {
  it('Escape closes the newest first, then the one under it; the page is marked while any is open', () => {
    const lower = vi.fn();
    const upper = vi.fn();
    const view = render(
      <>
        <Modal onClose={lower} title="lower">lower</Modal>
        <Modal onClose={upper} title="upper">upper</Modal>
      </>,
    );
    expect(marked()).toBe(true);
    escape();
    expect([lower.mock.calls.length, upper.mock.calls.length]).toEqual([0, 1]);

    view.rerender(
      <>
        <Modal onClose={lower} title="lower">lower</Modal>
        <Modal open={false} onClose={upper} title="upper">upper</Modal>
      </>,
    );
    escape();
    expect([lower.mock.calls.length, upper.mock.calls.length]).toEqual([1, 1]);
    view.unmount();
    expect(marked()).toBe(false);
  });
});

// Every dialog of the kiosk can be left with Escape and with its × button, in both languages.
// Escape counts wherever the focus is (a button disabled under the operator's finger leaves it on
// the page's body) and goes no further; the PIN dialog hears it only inside itself, since Escape
// is also the key that asks for the PIN.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import i18next from 'i18next';
import type { ReactElement } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { RentalPickerDialog } from '../bulk_return/RentalPickerDialog';
import { CreateItemDialog } from '../cockpit/search/CreateItemDialog';
import { initI18n } from '../core/i18n';
import { LabelPrintDialogs } from '../labels/components/LabelPrintDialogs';
import { ConflictsDialog } from '../offline/components/ConflictsDialog';
import { PendingWritesDialog } from '../offline/components/PendingWritesDialog';
import { PinDialog } from '../setup/pin/PinDialog';
import { ConfirmPayloadDialog } from '../setup/quickSetup/ConfirmPayloadDialog';

vi.mock('../core/api/operations/getOpenRentalsWithRenter', () => ({ getOpenRentalsWithRenter: vi.fn(() => new Promise(() => {})) }));
vi.mock('../core/api/operations/getItemTypes', () => ({ getItemTypes: vi.fn(async () => []) }));
vi.mock('../core/api/operations/searchItems', () => ({ searchItems: vi.fn(async () => []) }));
vi.mock('../labels/rendering/qrImage', () => ({ makeQrDataUrl: vi.fn(async () => 'data:image/png;base64,QR') }));

beforeAll(() => initI18n('fr'));
afterEach(() => act(() => i18next.changeLanguage('fr')));

type Show = (onClose: () => void) => ReactElement;

const DIALOGS: [string, Show][] = [
  ['single-label print', (onClose) => (
    <LabelPrintDialogs dialog="print-label" target={{ uuid: 'u-1', name: 'Perceuse', code: 'P-1', type: 'item' }} onClose={onClose} />
  )],
  ['batch print', (onClose) => <LabelPrintDialogs dialog="batch-print" target={null} onClose={onClose} />],
  ['offline conflicts', (onClose) => <ConflictsDialog open onClose={onClose} onResolved={() => {}} />],
  ['waiting writes', (onClose) => <PendingWritesDialog open onClose={onClose} pending={[]} syncing={false} onRetry={() => {}} onChanged={() => {}} />],
  ['rental chooser of the bulk return', (onClose) => (
    <RentalPickerDialog line={{ item_id: 7, name: 'Talkie', quantity: 1 }} candidateIds={[1, 2]} onChoose={() => {}} onClose={onClose} />
  )],
  ['item creation', (onClose) => <CreateItemDialog open initialName="Scie" onClose={onClose} onCreated={() => {}} />],
  ['provisioning confirmation', (onClose) => (
    <ConfirmPayloadDialog payload={{ version: 1, apiBaseUrl: 'https://inv.example/api', apiToken: 'tok-0123456789' }} onConfirm={() => {}} onCancel={onClose} />
  )],
  ['PIN', (onClose) => <PinDialog open onClose={onClose} onSuccess={() => {}} expectedPin="1234" />],
];

async function show(dialog: Show) {
  const onClose = vi.fn();
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(<QueryClientProvider client={client}>{dialog(onClose)}</QueryClientProvider>);
  await act(async () => {});
  return { onClose, dialog: screen.getByRole('dialog') };
}

describe.each([
  ['fr', 'Fermer'],
  ['en', 'Close'],
])('every dialog (%s)', (language, closeName) => {
  it.each(DIALOGS)('%s: the × button closes it', async (_name, dialog) => {
    await act(() => i18next.changeLanguage(language));
    const shown = await show(dialog);
    fireEvent.click(within(shown.dialog).getByRole('button', { name: closeName }));
    expect(shown.onClose).toHaveBeenCalledTimes(1);
  });
});

describe('focus', () => {
  it.each(DIALOGS)('the %s dialog holds the focus from its first frame: no key goes to the screen behind', async (_name, dialog) => {
    const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    const page = (open: boolean) => (
      <QueryClientProvider client={client}>
        <button type="button">Derrière</button>
        {open && dialog(() => {})}
      </QueryClientProvider>
    );
    const { rerender } = render(page(false));
    screen.getByRole('button', { name: 'Derrière' }).focus();
    rerender(page(true));
    await act(async () => {});
    expect(screen.getByRole('dialog').contains(document.activeElement)).toBe(true);
  });
});

describe('Escape', () => {
  const windowKeys = vi.fn();
  const listen = (event: KeyboardEvent) => windowKeys(event.key);
  afterEach(() => {
    window.removeEventListener('keydown', listen);
    windowKeys.mockReset();
  });

  it.each(DIALOGS.filter(([name]) => name !== 'PIN'))('closes the %s dialog wherever the focus is, and goes no further', async (_name, dialog) => {
    const shown = await show(dialog);
    window.addEventListener('keydown', listen);
    (document.activeElement as HTMLElement | null)?.blur();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(shown.onClose).toHaveBeenCalledTimes(1);
    expect(windowKeys).not.toHaveBeenCalled();
  });

  it('closes the PIN dialog from its boxes only, leaving a window-wide Escape to the PIN gate', async () => {
    const shown = await show(DIALOGS.find(([name]) => name === 'PIN')![1]);
    window.addEventListener('keydown', listen);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(shown.onClose).not.toHaveBeenCalled();
    expect(windowKeys).toHaveBeenCalledWith('Escape');
    fireEvent.keyDown(within(shown.dialog).getByLabelText('1 / 4'), { key: 'Escape' });
    expect(shown.onClose).toHaveBeenCalledTimes(1);
  });
});

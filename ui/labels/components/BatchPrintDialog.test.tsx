import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { searchItems, type SearchResult } from '../../core/api/operations/searchItems';
import { initI18n } from '../../core/i18n';
import { useSettingsStore } from '../../core/stores/settingsStore';
import { printHtml, printLabelSilent } from '../rendering/printing';
import { makeQrDataUrl } from '../rendering/qrImage';
import { CLOSE_AFTER_SENT_MS } from '../usePrintRun';
import { BatchPrintDialog } from './BatchPrintDialog';

vi.mock('../rendering/qrImage', () => ({ makeQrDataUrl: vi.fn() }));
vi.mock('../rendering/printing', () => ({ printHtml: vi.fn(), printLabelSilent: vi.fn() }));
vi.mock('../../core/api/operations/searchItems', () => ({ searchItems: vi.fn() }));

const uuid = (n: number) => `00000000-0000-4000-8000-00000000000${n}`;
const result = (n: number, type: 'item' | 'variant' = 'item', code: string | null = `T-${n}`): SearchResult =>
  ({ type, id: n, item_id: n, uuid: uuid(n), name: `Outil ${n}`, code }) as SearchResult;

beforeAll(() => initI18n('fr'));
beforeEach(() => {
  vi.resetAllMocks();
  vi.useFakeTimers();
  vi.mocked(makeQrDataUrl).mockImplementation(async (text) => `data:image/png;base64,${btoa(text)}`);
  vi.mocked(printHtml).mockResolvedValue();
  vi.mocked(printLabelSilent).mockResolvedValue();
  vi.mocked(searchItems).mockResolvedValue([result(1), result(2, 'variant', uuid(2)), result(3, 'item', null)]);
  useSettingsStore.setState({ labelWidthMm: 90, labelHeightMm: 29, printerName: '' });
});
afterEach(() => vi.useRealTimers());

function openDialog() {
  const onOpenChange = vi.fn();
  const view = render(<BatchPrintDialog open onOpenChange={onOpenChange} />);
  return { onOpenChange, view };
}

const field = () => screen.getByPlaceholderText('Rechercher des outils…');
const type = (text: string) => fireEvent.change(field(), { target: { value: text } });
const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const printButton = () => screen.getByRole('button', { name: /Imprimer \d|Aucune étiquette à imprimer|Impression|Envoyé/ });

async function searchAndPick(text: string, ...names: string[]) {
  type(text);
  await wait(350);
  const results = screen.getByRole('list', { name: 'Impression par lot' });
  for (const name of names) fireEvent.click(within(results).getByRole('button', { name: new RegExp(name) }));
}

describe('BatchPrintDialog search', () => {
  it('searches 350 ms after the last change, never for less than two characters', async () => {
    openDialog();
    expect(field()).toHaveFocus();
    type('p');
    await wait(1000);
    expect(searchItems).not.toHaveBeenCalled();

    type('pe');
    await wait(200);
    type('perc');
    expect(screen.getByTestId('batch-searching')).toBeInTheDocument();
    await wait(349);
    expect(searchItems).not.toHaveBeenCalled();
    await wait(1);
    expect(searchItems).toHaveBeenCalledTimes(1);
    expect(searchItems).toHaveBeenCalledWith('perc', 10);
    expect(screen.queryByTestId('batch-searching')).toBeNull();
    expect(screen.getAllByRole('button', { pressed: false })).toHaveLength(3);

    type('p');
    expect(screen.queryByRole('button', { pressed: false })).toBeNull();
  });

  it('keeps the answer of the latest search only', async () => {
    let answerFirst: (results: SearchResult[]) => void = () => {};
    vi.mocked(searchItems)
      .mockImplementationOnce(() => new Promise((resolve) => (answerFirst = resolve)))
      .mockResolvedValueOnce([result(2)]);
    openDialog();
    type('scie');
    await wait(350);
    type('scie sauteuse');
    await wait(350);
    await act(async () => answerFirst([result(1)]));
    expect(screen.getByRole('button', { name: /Outil 2/ })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /Outil 1/ })).toBeNull();
  });

  it('shows no result after a failed search', async () => {
    vi.mocked(searchItems).mockRejectedValue(new Error('offline'));
    openDialog();
    type('perc');
    await wait(350);
    expect(screen.queryByRole('button', { pressed: false })).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('BatchPrintDialog selection and printing', () => {
  it('picks each tool once, in order, and removes on request', async () => {
    openDialog();
    await searchAndPick('outil', 'Outil 1', 'Outil 3', 'Outil 1');
    const selection = screen.getByTestId('batch-selection');
    expect(within(selection).getAllByRole('listitem').map((li) => li.textContent)).toEqual(['Outil 1', 'Outil 3']);
    expect(screen.getByText('2 outils sélectionnés')).toBeInTheDocument();
    expect(printButton()).toHaveTextContent('Imprimer 2 étiquettes');

    fireEvent.click(within(selection).getByRole('button', { name: /Outil 1/ }));
    expect(screen.getByText('1 outil sélectionné')).toBeInTheDocument();
    expect(printButton()).toHaveTextContent('Imprimer 1 étiquette');
  });

  it('prints the selection through one print dialog, variants with their badge, and stays open', async () => {
    const { onOpenChange } = openDialog();
    expect(printButton()).toBeDisabled();
    expect(printButton()).toHaveTextContent('Aucune étiquette à imprimer');
    await searchAndPick('outil', 'Outil 2', 'Outil 1');
    await act(async () => fireEvent.click(printButton()));

    expect(makeQrDataUrl).toHaveBeenCalledWith(`QXV:1:v:${uuid(2)}`);
    expect(makeQrDataUrl).toHaveBeenCalledWith(`QXV:1:i:${uuid(1)}`);
    const doc = new DOMParser().parseFromString(vi.mocked(printHtml).mock.calls[0][0], 'text/html');
    const labels = Array.from(doc.querySelectorAll('.label'));
    expect(labels.map((l) => [l.querySelector('.type-badge')!.textContent, l.querySelector('.name')!.textContent, l.querySelector('.code')?.textContent ?? null])).toEqual([
      ['📦 Variante', 'Outil 2', null],
      ['📦 Article', 'Outil 1', 'T-1'],
    ]);
    expect(printButton()).toBeEnabled();
    expect(onOpenChange).not.toHaveBeenCalled();
  });

  it('prints directly one label after the other and closes 800 ms after the last', async () => {
    useSettingsStore.setState({ printerName: 'TestQL' });
    const order: string[] = [];
    vi.mocked(printLabelSilent).mockImplementation(async (label) => {
      order.push(`start ${label.name}`);
      await new Promise((resolve) => setTimeout(resolve, 10));
      order.push(`end ${label.name}`);
    });
    const { onOpenChange } = openDialog();
    expect(screen.getByText('Imprimante : TestQL')).toBeInTheDocument();
    await searchAndPick('outil', 'Outil 3', 'Outil 1');
    await act(async () => fireEvent.click(printButton()));
    await wait(20);

    expect(order).toEqual(['start Outil 3', 'end Outil 3', 'start Outil 1', 'end Outil 1']);
    expect(vi.mocked(printLabelSilent).mock.calls[0][0]).toMatchObject({
      name: 'Outil 3',
      code: '',
      labelType: 'item',
      printerName: 'TestQL',
      copies: 1,
      widthMm: 90,
      heightMm: 29,
      qrDataUrl: `data:image/png;base64,${btoa(`QXV:1:i:${uuid(3)}`)}`,
    });
    expect(printButton()).toHaveTextContent('Envoyé !');
    await wait(799);
    expect(onOpenChange).not.toHaveBeenCalled();
    await wait(1);
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  it('stops at the first failed direct print and shows its error', async () => {
    useSettingsStore.setState({ printerName: 'TestQL' });
    vi.mocked(printLabelSilent).mockResolvedValueOnce().mockRejectedValueOnce('Print failed (1): lp: Error');
    openDialog();
    await searchAndPick('outil', 'Outil 1', 'Outil 2', 'Outil 3');
    await act(async () => fireEvent.click(printButton()));

    expect(vi.mocked(printLabelSilent).mock.calls.map(([label]) => label.name)).toEqual(['Outil 1', 'Outil 2']);
    expect(screen.getByRole('alert')).toHaveTextContent('Print failed (1): lp: Error');
    expect(printButton()).toBeEnabled();
  });

  it('fails with the encoder\'s message when a QR cannot be made', async () => {
    vi.mocked(makeQrDataUrl).mockRejectedValueOnce(new Error('The amount of data is too big'));
    openDialog();
    await searchAndPick('outil', 'Outil 1');
    await act(async () => fireEvent.click(printButton()));
    expect(screen.getByRole('alert')).toHaveTextContent('The amount of data is too big');
    expect(printHtml).not.toHaveBeenCalled();
  });

  it('left while its first label waits for the printer, sends none of the others and stays closed', async () => {
    useSettingsStore.setState({ printerName: 'TestQL' });
    let settle!: () => void;
    vi.mocked(printLabelSilent).mockReturnValueOnce(new Promise<void>((resolve) => (settle = resolve)));
    const { onOpenChange, view } = openDialog();
    await searchAndPick('outil', 'Outil 1', 'Outil 2', 'Outil 3');
    await act(async () => fireEvent.click(printButton()));
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onOpenChange).toHaveBeenCalledWith(false);
    view.rerender(<BatchPrintDialog open={false} onOpenChange={onOpenChange} />);
    await act(async () => settle());
    await wait(CLOSE_AFTER_SENT_MS * 2);
    expect(vi.mocked(printLabelSilent).mock.calls.map(([label]) => label.name)).toEqual(['Outil 1']);
    expect(onOpenChange).toHaveBeenCalledTimes(1);
  });

  it('forgets search and selection when closed', async () => {
    const { view, onOpenChange } = openDialog();
    await searchAndPick('outil', 'Outil 1');
    view.rerender(<BatchPrintDialog open={false} onOpenChange={onOpenChange} />);
    view.rerender(<BatchPrintDialog open onOpenChange={onOpenChange} />);
    expect(field()).toHaveValue('');
    expect(screen.queryByTestId('batch-selection')).toBeNull();
    expect(printButton()).toBeDisabled();
  });
});

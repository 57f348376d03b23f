import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { initI18n } from '../../core/i18n';
import { useSettingsStore } from '../../core/stores/settingsStore';
import type { LabelTarget } from '../../core/lib/labelTarget';
import { buildLabelHtml } from '../rendering/buildLabelHtml';
import { printHtml, printLabelSilent } from '../rendering/printing';
import { makeQrDataUrl } from '../rendering/qrImage';
import { CLOSE_AFTER_SENT_MS } from '../usePrintRun';
import { PrintLabelDialog } from './PrintLabelDialog';

vi.mock('../rendering/qrImage', () => ({ makeQrDataUrl: vi.fn() }));
vi.mock('../rendering/printing', () => ({ printHtml: vi.fn(), printLabelSilent: vi.fn() }));

const UUID = '3f2504e0-4f89-41d3-9a0c-0305e82c3301';
const QR = 'data:image/png;base64,QRQR';
const drill: LabelTarget = { uuid: UUID, name: 'Perceuse <Bosch>', code: 'PERC-004', type: 'item' };
const volunteer: LabelTarget = { uuid: UUID, name: 'Léa Martin', code: UUID, type: 'renter' };

beforeAll(() => initI18n('fr'));
beforeEach(() => {
  vi.resetAllMocks();
  vi.mocked(makeQrDataUrl).mockResolvedValue(QR);
  vi.mocked(printHtml).mockResolvedValue();
  vi.mocked(printLabelSilent).mockResolvedValue();
  useSettingsStore.setState({ labelWidthMm: 90, labelHeightMm: 29, printerName: '' });
});

async function openDialog(item: LabelTarget | null = drill) {
  const onOpenChange = vi.fn();
  const view = render(<PrintLabelDialog open item={item} onOpenChange={onOpenChange} />);
  await act(async () => {}); // lets the QR image arrive
  const copies = () => screen.getByLabelText('Copies') as HTMLInputElement;
  const printButton = () => screen.getByRole('button', { name: /Imprimer|Impression|Envoyé/ });
  return { onOpenChange, view, copies, printButton };
}

const preview = () => screen.getByTestId('label-preview').shadowRoot!;

describe('PrintLabelDialog', () => {
  it('shows a volunteer label: volunteer title, kind "c", badge and no UUID code line', async () => {
    await openDialog(volunteer);
    expect(screen.getByRole('dialog', { name: 'Imprimer étiquette bénévole' })).toBeInTheDocument();
    expect(makeQrDataUrl).toHaveBeenCalledWith(`QXV:1:c:${UUID}`);
    expect(preview().querySelector('.type-badge')!.textContent).toBe('👤 Bénévole');
    expect(preview().querySelector('.name')!.textContent).toBe('Léa Martin');
    expect(preview().querySelector('.code')).toBeNull();
    expect(preview().querySelector('img.qr')!.getAttribute('src')).toBe(QR);
    expect(screen.getByText(/Aucune imprimante configurée/)).toBeInTheDocument();
  });

  it('shows an item label with its code and the printer line', async () => {
    useSettingsStore.setState({ printerName: 'TestQL', labelWidthMm: 62, labelHeightMm: 100 });
    await openDialog(drill);
    expect(screen.getByRole('dialog', { name: 'Imprimer une étiquette' })).toBeInTheDocument();
    expect(makeQrDataUrl).toHaveBeenCalledWith(`QXV:1:i:${UUID}`);
    expect(preview().querySelector('.name')!.textContent).toBe('Perceuse <Bosch>');
    expect(preview().querySelector('.code')!.textContent).toBe('PERC-004');
    expect(screen.getByText('Imprimante : TestQL — 62 × 100 mm')).toBeInTheDocument();
  });

  it('reports a QR that cannot be made and offers no printing', async () => {
    vi.mocked(makeQrDataUrl).mockRejectedValue(new Error('too long'));
    const { printButton } = await openDialog();
    expect(await screen.findByText('Erreur de génération du QR code')).toBeInTheDocument();
    expect(printButton()).toBeDisabled();
  });

  it.each([
    ['0', '1', 'Imprimer'],
    ['', '1', 'Imprimer'],
    ['75', '50', 'Imprimer 50 étiquettes'],
    ['-4', '1', 'Imprimer'],
    ['2.5', '2', 'Imprimer 2 étiquettes'],
    ['3', '3', 'Imprimer 3 étiquettes'],
  ])('copy count typed as %j becomes %s', async (typed, held, buttonText) => {
    const { copies, printButton } = await openDialog();
    fireEvent.change(copies(), { target: { value: typed } });
    expect(printButton()).toHaveTextContent(buttonText);
    fireEvent.blur(copies());
    expect(copies().value).toBe(held);
  });

  it('without a printer prints every copy through one print dialog and stays open', async () => {
    const { copies, printButton, onOpenChange } = await openDialog();
    fireEvent.change(copies(), { target: { value: '3' } });
    await act(async () => fireEvent.click(printButton()));

    const one = buildLabelHtml({ qrDataUrl: QR, name: drill.name, code: 'PERC-004', widthMm: 90, heightMm: 29, labelType: 'item' });
    expect(printHtml).toHaveBeenCalledWith([one, one, one].join('\n'));
    expect(printLabelSilent).not.toHaveBeenCalled();
    expect(printButton()).toHaveTextContent('Imprimer 3 étiquettes');
    expect(printButton()).toBeEnabled();
    expect(onOpenChange).not.toHaveBeenCalled();
  });

  it('with a printer prints directly, shows "sent" and closes 800 ms later', async () => {
    useSettingsStore.setState({ printerName: 'TestQL' });
    const { copies, printButton, onOpenChange } = await openDialog(volunteer);
    fireEvent.change(copies(), { target: { value: '3' } });
    vi.useFakeTimers();
    await act(async () => fireEvent.click(printButton()));

    expect(printLabelSilent).toHaveBeenCalledWith({
      qrDataUrl: QR,
      name: 'Léa Martin',
      code: '',
      widthMm: 90,
      heightMm: 29,
      labelType: 'renter',
      printerName: 'TestQL',
      copies: 3,
    });
    expect(printButton()).toHaveTextContent('Envoyé !');
    expect(printButton()).toBeDisabled();
    await act(() => vi.advanceTimersByTimeAsync(799));
    expect(onOpenChange).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(onOpenChange).toHaveBeenCalledWith(false);
    vi.useRealTimers();
  });

  it.each([
    ['lp failed: No such file or directory (os error 2)', 'lp failed: No such file or directory (os error 2)'],
    [new Error('Failed to load image'), 'Failed to load image'],
    [new Error(''), "Erreur d'impression"],
  ])('shows a print failure (%s) and lets the user try again', async (failure, shown) => {
    useSettingsStore.setState({ printerName: 'TestQL' });
    vi.mocked(printLabelSilent).mockRejectedValueOnce(failure);
    const { printButton } = await openDialog();
    await act(async () => fireEvent.click(printButton()));
    expect(screen.getByRole('alert')).toHaveTextContent(shown);
    expect(printButton()).toBeEnabled();

    await act(async () => fireEvent.click(printButton()));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(printButton()).toHaveTextContent('Envoyé !');
  });

  it.each([
    ['Escape', 'sent', () => fireEvent.keyDown(document.body, { key: 'Escape' })],
    ['×', 'sent', () => fireEvent.click(screen.getByRole('button', { name: 'Fermer' }))],
    ['Annuler', 'sent', () => fireEvent.click(screen.getByRole('button', { name: 'Annuler' }))],
    ['Escape', 'failed', () => fireEvent.keyDown(document.body, { key: 'Escape' })],
  ] as const)('a print waiting for the printer is left by %s; its late answer (%s) stays out of the next opening', async (_way, answer, leave) => {
    useSettingsStore.setState({ printerName: 'TestQL' });
    let settle!: () => void;
    vi.mocked(printLabelSilent).mockReturnValueOnce(
      new Promise<void>((resolve, reject) => (settle = () => (answer === 'sent' ? resolve() : reject(new Error('printer gone'))))),
    );
    const { printButton, onOpenChange, view } = await openDialog();
    await act(async () => fireEvent.click(printButton()));
    expect(printButton()).toHaveTextContent('Impression…');
    leave();
    expect(onOpenChange).toHaveBeenCalledWith(false);
    view.rerender(<PrintLabelDialog open={false} item={drill} onOpenChange={onOpenChange} />);
    view.rerender(<PrintLabelDialog open item={volunteer} onOpenChange={onOpenChange} />);
    await act(async () => {});

    vi.useFakeTimers();
    await act(async () => settle());
    await act(() => vi.advanceTimersByTimeAsync(CLOSE_AFTER_SENT_MS * 2));
    vi.useRealTimers();
    expect(onOpenChange).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('dialog', { name: 'Imprimer étiquette bénévole' })).toBeInTheDocument();
    expect(printButton()).toHaveTextContent('Imprimer');
    expect(printButton()).toBeEnabled();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('starts again at one copy after closing', async () => {
    const { copies, view, onOpenChange } = await openDialog();
    fireEvent.change(copies(), { target: { value: '4' } });
    view.rerender(<PrintLabelDialog open={false} item={drill} onOpenChange={onOpenChange} />);
    expect(screen.queryByRole('dialog')).toBeNull();
    view.rerender(<PrintLabelDialog open item={drill} onOpenChange={onOpenChange} />);
    await screen.findByTestId('label-preview');
    expect(copies().value).toBe('1');
  });
});

import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { AxiosError, AxiosHeaders } from 'axios';
import { useState } from 'react';
import { Toaster } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createRenter } from '../../core/api/operations/createRenter';
import { searchRenters } from '../../core/api/operations/searchRenters';
import type { Renter } from '../../core/api/types';
import { initI18n } from '../../core/i18n';
import { useAppStateStore } from '../../core/stores/appStateStore';
import { RenterPicker, SCAN_FIELD_RESTORE_MS } from './RenterPicker';

initI18n('fr');

vi.mock('../../core/api/operations/searchRenters', () => ({ searchRenters: vi.fn() }));
vi.mock('../../core/api/operations/createRenter', () => ({ createRenter: vi.fn() }));

const renter = (id: number, name: string, phone?: string): Renter => ({ id, uuid: `r${id}`, name, phone });
const ZOE = renter(4, 'Zoé Müller-Lefèvre', '+41 79 555 12 34');
const LEA = renter(6, 'Léa Rochat');
const MAGASIN = renter(1, 'Magasin Festival');
const RECENT = [MAGASIN, LEA];

let onSelect: ReturnType<typeof vi.fn<(renter: Renter) => void>>;
let onScanCode: ReturnType<typeof vi.fn<(code: string) => void | Promise<void>>> | undefined;

/** The picker inside a holder that keeps the chosen renter, as the cockpit does. */
function Holder() {
  const [selected, setSelected] = useState<Renter | null>(null);
  return (
    <RenterPicker
      selected={selected}
      onSelect={(chosen) => {
        onSelect(chosen);
        setSelected(chosen);
      }}
      onClear={() => setSelected(null)}
      onScanCode={onScanCode}
    />
  );
}

async function show() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <Holder />
      <Toaster />
    </QueryClientProvider>,
  );
  await act(async () => {});
}

const field = () => screen.getByRole('searchbox');

/** Types the whole text at once, as one change of the field. */
function type(text: string) {
  fireEvent.change(field(), { target: { value: text } });
}

async function letSearchRun() {
  await act(async () => {
    vi.advanceTimersByTime(300);
  });
}

const searchCalls = () => vi.mocked(searchRenters).mock.calls.filter(([text]) => text !== '');

beforeEach(() => {
  vi.clearAllMocks();
  vi.useFakeTimers();
  onSelect = vi.fn();
  onScanCode = undefined;
  useAppStateStore.setState({ isOnline: true });
  vi.mocked(searchRenters).mockImplementation(async (text) => (text === '' ? RECENT : [ZOE, LEA, MAGASIN]));
});

afterEach(() => {
  vi.useRealTimers();
});

describe('searching', () => {
  it('shows the recent renters under two characters and sends no search', async () => {
    await show();
    expect(searchRenters).toHaveBeenCalledWith('', 8);
    type(' z');
    await letSearchRun();
    expect(screen.getByText('Bénévoles récents')).toBeInTheDocument();
    expect(screen.getByText('Magasin Festival')).toBeInTheDocument();
    expect(searchCalls()).toEqual([]);
    expect(screen.queryByRole('button', { name: /Créer/ })).not.toBeInTheDocument();
  });

  it('sends one search 300 ms after the last keystroke, with the text as typed', async () => {
    await show();
    type('zo');
    type('zoé ');
    await act(async () => {
      vi.advanceTimersByTime(299);
    });
    expect(searchCalls()).toEqual([]);
    await letSearchRun();
    expect(searchCalls()).toEqual([['zoé ', 10]]);
    expect(screen.getByText('Zoé Müller-Lefèvre')).toBeInTheDocument();
    expect(screen.queryByText('Léa Rochat')).not.toBeInTheDocument();
  });

  it('cancels a scheduled search when the text falls under two characters', async () => {
    await show();
    type('zo');
    expect(screen.getByTestId('renter-search-spinner')).toBeInTheDocument();
    type('z');
    expect(screen.queryByTestId('renter-search-spinner')).not.toBeInTheDocument();
    await letSearchRun();
    expect(searchCalls()).toEqual([]);
  });

  it('keeps an older answer from replacing the results of the current text', async () => {
    const answers: Record<string, (renters: Renter[]) => void> = {};
    vi.mocked(searchRenters).mockImplementation((text) =>
      text === '' ? Promise.resolve(RECENT) : new Promise((resolve) => (answers[text] = resolve)),
    );
    await show();
    type('ma');
    await letSearchRun();
    type('léa');
    await letSearchRun();
    await act(async () => answers['léa']([LEA]));
    await act(async () => answers['ma']([MAGASIN]));
    expect(screen.getByText('Léa Rochat')).toBeInTheDocument();
    expect(screen.queryByText('Magasin Festival')).not.toBeInTheDocument();
  });

  it('offers to create the renter when the search fails', async () => {
    vi.mocked(searchRenters).mockImplementation(async (text) => {
      if (text === '') return RECENT;
      throw new Error('down');
    });
    await show();
    type('Paul');
    await letSearchRun();
    expect(screen.getByText('Aucun bénévole trouvé')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Créer « Paul »' })).toBeEnabled();
  });

  it.each([
    { case: 'the search got no answer', isOnline: true, answer: () => Promise.reject(new AxiosError('Network Error', 'ERR_NETWORK')) },
    { case: 'the last probe found the server out of reach', isOnline: false, answer: async () => [] },
  ])('says the search is unavailable, and offers no creation, when $case', async ({ isOnline, answer }) => {
    useAppStateStore.setState({ isOnline });
    vi.mocked(searchRenters).mockImplementation((text) => (text === '' ? Promise.resolve(RECENT) : answer()));
    await show();
    type('jer');
    await letSearchRun();
    expect(screen.getByText('Hors ligne — recherche impossible')).toBeInTheDocument();
    expect(screen.queryByText('Aucun bénévole trouvé')).toBeNull();
    expect(screen.queryByRole('button', { name: /Créer/ })).toBeNull();
  });
});

describe('recent renters', () => {
  it('are asked again when the renter is changed; a late answer is dropped and a failure ignored', async () => {
    let answerFirst: (renters: Renter[]) => void = () => undefined;
    vi.mocked(searchRenters)
      .mockImplementationOnce(() => new Promise((resolve) => (answerFirst = resolve)))
      .mockResolvedValueOnce([])
      .mockRejectedValueOnce(new Error('down'));
    vi.mocked(createRenter).mockResolvedValue(ZOE);
    await show();
    type('Zoé');
    await letSearchRun();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Créer « Zoé »' })));
    await act(async () => answerFirst(RECENT));
    fireEvent.click(screen.getByRole('button', { name: 'Changer' }));
    await act(async () => {});
    expect(vi.mocked(searchRenters).mock.calls).toEqual([['', 8], ['Zoé', 10], ['', 8]]);
    expect(screen.queryByText('Bénévoles récents')).not.toBeInTheDocument();
  });
});

describe('keyboard', () => {
  it('moves the highlight within the rows and chooses the highlighted one on Enter', async () => {
    vi.mocked(searchRenters).mockImplementation(async (text) => (text === '' ? RECENT : [ZOE, LEA]));
    await show();
    type('xx');
    await letSearchRun();
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect(onSelect).not.toHaveBeenCalled();
    fireEvent.keyDown(field(), { key: 'ArrowUp' });
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect(onSelect).not.toHaveBeenCalled();
    for (let i = 0; i < 3; i++) fireEvent.keyDown(field(), { key: 'ArrowDown' });
    fireEvent.keyDown(field(), { key: 'ArrowUp' });
    fireEvent.keyDown(field(), { key: 'ArrowUp' });
    fireEvent.keyDown(field(), { key: 'ArrowDown' });
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect(onSelect).toHaveBeenCalledWith(LEA);
  });

  it('keeps the text and results for when the renter is changed again', async () => {
    await show();
    type('zo');
    await letSearchRun();
    fireEvent.click(screen.getByText('Zoé Müller-Lefèvre'));
    expect(screen.getByTestId('selected-renter')).toHaveTextContent('+41 79 555 12 34');
    fireEvent.click(screen.getByRole('button', { name: 'Changer' }));
    expect(field()).toHaveValue('zo');
    expect(screen.getByText('Zoé Müller-Lefèvre')).toBeInTheDocument();
  });
});

describe('scanner bursts in the field', () => {
  const LABEL = 'QXV:1:i:10000000-0000-4000-8000-000000000101';

  /** Keys `gapMs` apart as the web view handles them: a character is typed unless prevented. */
  function press(keys: string[], gapMs: number) {
    for (const key of keys) {
      act(() => vi.advanceTimersByTime(gapMs));
      const input = field() as HTMLInputElement;
      const notPrevented = fireEvent.keyDown(input, { key });
      if (!notPrevented) continue;
      if (key.length === 1) fireEvent.change(input, { target: { value: input.value + key } });
      if (key === 'Backspace') fireEvent.change(input, { target: { value: input.value.slice(0, -1) } });
    }
  }

  beforeEach(() => {
    onScanCode = vi.fn();
  });

  /** "Zo" typed by hand, then the label as a scanner types it, up to its Enter. */
  async function scanLabelAfterZo() {
    await show();
    press([...'Zo'], 150);
    press(['Shift', LABEL[0]], 150);
    // As a scanner types upper case and ':' on a US layout: Shift before each.
    press([...LABEL.slice(1)].flatMap((ch) => (/[A-Z:]/.test(ch) ? ['Shift', ch] : [ch])), 4);
    expect(field()).toHaveValue(`Zo${LABEL[0]}`);
    press(['Enter'], 4);
    expect(onScanCode).toHaveBeenCalledWith(LABEL);
  }

  it('hands a label on as a scan and puts the text typed before it back once the scan is handled', async () => {
    let settle = () => {};
    onScanCode = vi.fn(() => new Promise<void>((resolve) => (settle = resolve)));
    await scanLabelAfterZo();
    // The label's first character stays until the scan's result comes, to be repainted with it.
    await act(async () => {});
    expect(field()).toHaveValue(`Zo${LABEL[0]}`);
    await act(async () => settle());
    expect(field()).toHaveValue('Zo');
  });

  it.each([
    ['its handling outlasts the limit', () => act(async () => void vi.advanceTimersByTime(SCAN_FIELD_RESTORE_MS)), 'Zo'],
    ['a key comes before its result', async () => press(['a'], 60), 'Zoa'],
  ])('puts the earlier text back when %s', async (_case, then, expected) => {
    onScanCode = vi.fn(() => new Promise<void>(() => {}));
    await scanLabelAfterZo();
    await act(async () => {});
    expect(field()).toHaveValue(`Zo${LABEL[0]}`);
    await then();
    expect(field()).toHaveValue(expected);
  });

  it('puts a fast burst that is no label into the field once it ends, and searches it once', async () => {
    await show();
    press([...'Zoe Muller'], 8);
    expect(field()).toHaveValue('Z');
    act(() => vi.advanceTimersByTime(101));
    expect(field()).toHaveValue('Zoe Muller');
    await letSearchRun();
    expect(searchCalls()).toEqual([['Zoe Muller', 10]]);
    expect(onScanCode).not.toHaveBeenCalled();
  });

  it('gives the held characters back before a key of a person acts on them', async () => {
    await show();
    press([...'Zoe', 'Backspace'], 8);
    expect(field()).toHaveValue('Zo');
    press([...'ra', 'Enter'], 8);
    expect(field()).toHaveValue('Zora');
    expect(onScanCode).not.toHaveBeenCalled();
  });
});

describe('creating a renter', () => {
  const NEW = renter(9, 'Paul Martin');

  it('sends the trimmed name, selects the new renter and empties the field', async () => {
    vi.mocked(searchRenters).mockImplementation(async (text) => (text === '' ? RECENT : []));
    vi.mocked(createRenter).mockResolvedValue(NEW);
    await show();
    type('  Paul Martin ');
    await letSearchRun();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Créer « Paul Martin »' })));
    expect(createRenter).toHaveBeenCalledWith('Paul Martin', { idempotencyKey: expect.any(String) });
    expect(onSelect).toHaveBeenCalledWith(NEW);
    fireEvent.click(screen.getByRole('button', { name: 'Changer' }));
    expect(field()).toHaveValue('');
  });

  const answered = (status: number, data: unknown) =>
    new AxiosError('Request failed', 'ERR_BAD_RESPONSE', undefined, undefined, {
      status,
      statusText: '',
      headers: {},
      config: { headers: new AxiosHeaders() },
      data,
    });

  it.each([
    ['the server message', answered(422, { message: 'Nom déjà pris' }), 'Nom déjà pris'],
    ['the status when the answer has no message', answered(500, {}), 'Erreur serveur (500)'],
    ['the connection text without an answer', new AxiosError('Network Error', 'ERR_NETWORK'), 'Serveur injoignable — vérifiez la connexion'],
    ['the create text for a failure without a message', new Error(''), "Impossible de créer l'emprunteur"],
  ])('reports %s and keeps the text for a retry', async (_case, failure, text) => {
    vi.mocked(searchRenters).mockImplementation(async (query) => (query === '' ? RECENT : []));
    vi.mocked(createRenter).mockRejectedValue(failure);
    await show();
    type('Paul');
    await letSearchRun();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Créer « Paul »' })));
    await act(async () => {
      vi.advanceTimersByTime(50);
    });
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(onSelect).not.toHaveBeenCalled();
    expect(field()).toHaveValue('Paul');
    expect(screen.getByRole('button', { name: 'Créer « Paul »' })).toBeEnabled();
  });
});

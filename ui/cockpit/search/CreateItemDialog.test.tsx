import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { AxiosError, AxiosHeaders } from 'axios';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createItem } from '../../core/api/operations/createItem';
import { getItemTypes } from '../../core/api/operations/getItemTypes';
import { ITEM_SEARCH_KEY } from '../../core/api/serverFreshness';
import type { Item, ItemType } from '../../core/api/types';
import { initI18n } from '../../core/i18n';
import { CreateItemDialog } from './CreateItemDialog';

initI18n('fr');

vi.mock('../../core/api/operations/createItem', () => ({ createItem: vi.fn() }));
vi.mock('../../core/api/operations/getItemTypes', () => ({ getItemTypes: vi.fn() }));

const TYPES: ItemType[] = [
  { id: 4, name: 'Outillage' },
  { id: 9, name: 'Radio' },
];
const CREATED: Item = { id: 31, uuid: 'u31', name: 'Perceuse Bosch', code: 'PER-001', available_quantity: 1, is_consumable: false };

function serverError(status: number) {
  const headers = new AxiosHeaders();
  return new AxiosError('Request failed', 'ERR_BAD_RESPONSE', undefined, undefined, {
    status,
    statusText: 'Error',
    headers,
    config: { headers },
    data: {},
  });
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, ko) => ((resolve = ok), (reject = ko)));
  return { promise, resolve, reject };
}

let onClose: ReturnType<typeof vi.fn<() => void>>;
let client: QueryClient;
let onCreated: ReturnType<typeof vi.fn<(item: Item) => void>>;

async function show(initialName = '  Perceuse Bosch ') {
  client = new QueryClient();
  const view = render(<CreateItemDialog open initialName={initialName} onClose={onClose} onCreated={onCreated} />, {
    wrapper: ({ children }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>,
  });
  await act(async () => {});
  const reopen = async (open: boolean, name = initialName) => {
    view.rerender(<CreateItemDialog open={open} initialName={name} onClose={onClose} onCreated={onCreated} />);
    await act(async () => {});
  };
  return { reopen };
}

const nameField = () => screen.getByPlaceholderText('Ex : Perceuse Bosch');
const codeField = () => screen.getByPlaceholderText('Ex : PER-001');
const quantityField = () => screen.getByRole('spinbutton', { name: 'Quantité' });
const categoryField = () => screen.getByRole('combobox', { name: 'Catégorie' });
const consumableBox = () => screen.getByRole('checkbox', { name: 'Consommable (retour non attendu)' });
const submitButton = () => screen.getByRole('button', { name: "Créer l'outil" });
const sentBodies = () => vi.mocked(createItem).mock.calls.map(([body]) => JSON.stringify(body));
const sentKeys = () => vi.mocked(createItem).mock.calls.map(([, options]) => options?.idempotencyKey);

async function submit() {
  await act(async () => {
    fireEvent.click(submitButton());
  });
}

beforeEach(() => {
  onClose = vi.fn();
  onCreated = vi.fn();
  vi.mocked(getItemTypes).mockReset().mockResolvedValue(TYPES);
  vi.mocked(createItem).mockReset().mockResolvedValue(CREATED);
});

describe('CreateItemDialog', () => {
  it('starts with the trimmed search text in the focused name field', async () => {
    await show();
    expect(nameField()).toHaveValue('Perceuse Bosch');
    expect(nameField()).toHaveFocus();
    expect(codeField()).toHaveValue('');
    expect(quantityField()).toHaveValue(1);
    expect(consumableBox()).not.toBeChecked();
  });

  it.each([
    {
      case: 'the start values',
      fill: () => {},
      body: { name: 'Perceuse Bosch', quantity: 1 },
    },
    {
      case: 'every field filled',
      fill: () => {
        fireEvent.change(codeField(), { target: { value: ' PER-001 ' } });
        fireEvent.change(quantityField(), { target: { value: '5' } });
        fireEvent.change(categoryField(), { target: { value: '9' } });
        fireEvent.click(consumableBox());
      },
      body: { name: 'Perceuse Bosch', code: 'PER-001', quantity: 5, category_id: 9, is_consumable: true },
    },
    {
      case: 'a blank code',
      fill: () => fireEvent.change(codeField(), { target: { value: '   ' } }),
      body: { name: 'Perceuse Bosch', quantity: 1 },
    },
  ])('sends $case with only the members that have a value, in order', async ({ fill, body }) => {
    await show();
    fill();
    await submit();
    expect(sentBodies()).toEqual([JSON.stringify(body)]);
    expect(sentKeys()[0]).toMatch(/^[0-9a-f-]{36}$/);
  });

  it('hands the created item over, then closes; the item results are to be asked again', async () => {
    onCreated.mockImplementation(() => expect(onClose).not.toHaveBeenCalled());
    await show();
    const defaultList = [...ITEM_SEARCH_KEY, '', ''];
    client.setQueryData(defaultList, []);
    await submit();
    expect(onCreated).toHaveBeenCalledExactlyOnceWith(CREATED);
    expect(onClose).toHaveBeenCalledOnce();
    expect(client.getQueryState(defaultList)?.isInvalidated).toBe(true);
  });

  it.each([
    ['0', 1],
    ['-4', 1],
    ['', 1],
    ['12', 12],
  ])('turns the quantity %j into %d at once', async (typed, shown) => {
    await show();
    fireEvent.change(quantityField(), { target: { value: typed } });
    expect(quantityField()).toHaveValue(shown);
  });

  it.each(['10000', '2.5'])('refuses to submit the quantity %s', async (typed) => {
    await show();
    fireEvent.change(quantityField(), { target: { value: typed } });
    await submit();
    expect(createItem).not.toHaveBeenCalled();
  });

  it('creates nothing with a blank name', async () => {
    await show('   ');
    expect(submitButton()).toBeDisabled();
    await act(async () => {
      fireEvent.submit(nameField());
    });
    expect(createItem).not.toHaveBeenCalled();
  });

  it('keeps the dialog and its fields after a failure, and reuses the key for the same request', async () => {
    vi.mocked(createItem).mockRejectedValueOnce(serverError(500));
    await show();
    fireEvent.change(codeField(), { target: { value: 'PER-001' } });
    await submit();
    expect(screen.getByRole('alert')).toHaveTextContent("Impossible de créer l'outil. Vérifiez votre connexion.");
    expect(codeField()).toHaveValue('PER-001');
    expect(onClose).not.toHaveBeenCalled();

    // Enter in a field submits as well.
    await act(async () => {
      fireEvent.submit(nameField());
    });
    expect(sentKeys()).toHaveLength(2);
    expect(sentKeys()[1]).toBe(sentKeys()[0]);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(onCreated).toHaveBeenCalledExactlyOnceWith(CREATED);
  });

  it('uses a new key once the request changed', async () => {
    vi.mocked(createItem).mockRejectedValueOnce(new Error('Network Error'));
    await show();
    await submit();
    fireEvent.change(nameField(), { target: { value: 'Perceuse Makita' } });
    await submit();
    expect(sentKeys()[1]).not.toBe(sentKeys()[0]);
  });

  it('disables the submit button while a creation is under way', async () => {
    const answer = deferred<Item>();
    vi.mocked(createItem).mockReturnValue(answer.promise);
    await show();
    await submit();
    expect(submitButton()).toBeDisabled();
    await act(async () => answer.resolve(CREATED));
    expect(onCreated).toHaveBeenCalledOnce();
  });

  it('starts every opening afresh', async () => {
    vi.mocked(createItem).mockRejectedValueOnce(serverError(500));
    const { reopen } = await show();
    fireEvent.change(codeField(), { target: { value: 'PER-001' } });
    fireEvent.click(consumableBox());
    await submit();
    await reopen(false);
    await reopen(true, ' Scie ');
    expect(nameField()).toHaveValue('Scie');
    expect(codeField()).toHaveValue('');
    expect(consumableBox()).not.toBeChecked();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('CreateItemDialog categories', () => {
  const optionTexts = () => Array.from((categoryField() as HTMLSelectElement).options, (option) => option.text);

  it('is disabled and reads "Chargement…" while the item types load', async () => {
    const types = deferred<ItemType[]>();
    vi.mocked(getItemTypes).mockReturnValue(types.promise);
    await show();
    expect(categoryField()).toBeDisabled();
    expect(optionTexts()).toEqual(['Chargement…']);
    await act(async () => types.resolve(TYPES));
    expect(categoryField()).toBeEnabled();
    expect(optionTexts()).toEqual(['— Aucune —', 'Outillage', 'Radio']);
  });

  it('asks at each opening and keeps the earlier list when loading fails', async () => {
    const { reopen } = await show();
    vi.mocked(getItemTypes).mockRejectedValue(new Error('Network Error'));
    await reopen(false);
    await reopen(true);
    expect(getItemTypes).toHaveBeenCalledTimes(2);
    expect(categoryField()).toBeEnabled();
    expect(optionTexts()).toEqual(['— Aucune —', 'Outillage', 'Radio']);
  });

  it('drops an answer that arrives after the dialog was closed', async () => {
    const late = deferred<ItemType[]>();
    vi.mocked(getItemTypes).mockReturnValueOnce(late.promise).mockRejectedValueOnce(new Error('Network Error'));
    const { reopen } = await show();
    await reopen(false);
    await act(async () => late.resolve(TYPES));
    await reopen(true);
    expect(optionTexts()).toEqual(['— Aucune —']);
  });
});

import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { SearchResult } from '../../core/api/operations/searchItems';
import { initI18n } from '../../core/i18n';
import { NoMatchBox } from './NoMatchBox';
import { SearchCard } from './SearchCard';
import { SearchResultsArea } from './SearchResultsArea';

initI18n('fr');

const ITEM: SearchResult = { type: 'item', id: 3, item_id: 3, uuid: 'u-i3', name: 'Scotch', code: 'SC-1', available_quantity: 12, is_consumable: true };
const UNIT: SearchResult = {
  type: 'variant',
  id: 7,
  item_id: 70,
  uuid: 'u-v7',
  name: 'Perceuse — 3',
  code: null,
  serial_number: 'SN-9',
  is_available: false,
};

describe('SearchCard', () => {
  function show(printEnabled: boolean) {
    const handlers = { onChange: vi.fn(), onBatchPrint: vi.fn() };
    render(<SearchCard value="perc" isSearching={false} printEnabled={printEnabled} {...handlers} />);
    return handlers;
  }

  it('reports typed text and does nothing on Enter', () => {
    const { onChange } = show(false);
    const field = screen.getByRole('textbox', { name: 'Rechercher un outil ou scanner un QR code…' });
    fireEvent.change(field, { target: { value: 'perce' } });
    // Its default action (submitting a surrounding form) is withheld.
    expect(fireEvent.keyDown(field, { key: 'Enter' })).toBe(false);
    expect(onChange.mock.calls).toEqual([['perce']]);
  });

  it.each([true, false])('offers the batch print button only when printing is on (%s)', (printEnabled) => {
    const { onBatchPrint } = show(printEnabled);
    const button = screen.queryByRole('button', { name: 'Impression par lot' });
    expect(button !== null).toBe(printEnabled);
    if (button) {
      fireEvent.click(button);
      expect(onBatchPrint).toHaveBeenCalledOnce();
    }
  });
});

describe('NoMatchBox', () => {
  it.each([
    { case: 'two characters, nothing found', text: ' zz ', isSearching: false, results: [], shown: true },
    { case: 'one character', text: ' z ', isSearching: false, results: [], shown: false },
    { case: 'a search under way', text: 'zz', isSearching: true, results: [], shown: false },
    { case: 'something found', text: 'zz', isSearching: false, results: [ITEM], shown: false },
  ])('$case → shown: $shown', ({ text, isSearching, results, shown }) => {
    const onCreate = vi.fn();
    render(<NoMatchBox text={text} isSearching={isSearching} results={results} onCreate={onCreate} />);
    // Found by its button: the text names the query, which is not the same in every case.
    const create = screen.queryByRole('button', { name: 'Créer un nouvel outil' });
    expect(create !== null).toBe(shown);
    if (create) {
      expect(screen.getByText('Aucun outil trouvé pour « zz »')).toBeInTheDocument();
      fireEvent.click(create);
      expect(onCreate).toHaveBeenCalledOnce();
    }
  });
});

describe('SearchResultsArea', () => {
  function show(results: SearchResult[], { printEnabled = true, renterSelected = true } = {}) {
    const handlers = { onAdd: vi.fn(), onPrintLabel: vi.fn() };
    render(<SearchResultsArea results={results} renterSelected={renterSelected} printEnabled={printEnabled} {...handlers} />);
    return handlers;
  }
  // Named "Add to cart:", then what it shows, the item's name first. The test DOM knows no CSS
  // layout, so it joins the parts without the spaces a browser puts between them.
  const card = (name: string) => screen.getByRole('button', { name: new RegExp(`^Ajouter au panier :\\s*${name}`) });

  it('adds the pressed result as its cart candidate', () => {
    const { onAdd } = show([ITEM, UNIT]);
    fireEvent.click(card('Perceuse — 3'));
    expect(onAdd).toHaveBeenCalledExactlyOnceWith(
      expect.objectContaining({ item_id: 70, item_variant_id: 7, name: 'Perceuse — 3 · SN-9', available_quantity: 0 }),
    );
  });

  it.each([
    { result: ITEM, text: 'Dispo : 12' },
    { result: { ...ITEM, available_quantity: undefined }, text: 'Dispo : 0' },
    { result: UNIT, text: 'Sortie' },
    { result: { ...UNIT, is_available: undefined }, text: 'Disponible' },
  ])('shows the availability $text', ({ result, text }) => {
    show([result]);
    expect(within(card(result.name)).getByText(text)).toBeInTheDocument();
  });

  it('shows the code, the serial number and the kind of a result', () => {
    show([ITEM, UNIT]);
    expect(within(card('Scotch')).getByText('SC-1')).toBeInTheDocument();
    expect(within(card('Scotch')).getByText('Consommable')).toBeInTheDocument();
    expect(within(card('Perceuse — 3')).getByText('SN: SN-9')).toBeInTheDocument();
    expect(within(card('Perceuse — 3')).getByText('À rendre')).toBeInTheDocument();
  });

  it('prints a label for a result when printing is on, with an empty code for none', () => {
    const { onPrintLabel } = show([ITEM, UNIT]);
    const printButtons = screen.getAllByRole('button', { name: 'Imprimer une étiquette' });
    fireEvent.click(printButtons[1]);
    expect(onPrintLabel).toHaveBeenCalledExactlyOnceWith({ uuid: 'u-v7', name: 'Perceuse — 3', code: '', type: 'variant' });
  });

  it('has no print buttons when printing is off', () => {
    show([ITEM], { printEnabled: false });
    expect(screen.queryByRole('button', { name: 'Imprimer une étiquette' })).toBeNull();
  });

  it.each([
    [true, "Scannez un article pour l'ajouter"],
    [false, 'Sélectionnez un bénévole puis scannez un outil'],
  ])('without results, renter selected %s, says %s', (renterSelected, hint) => {
    show([], { renterSelected });
    expect(screen.getByText(hint)).toBeInTheDocument();
    expect(screen.queryByText('Résultats de recherche')).toBeNull();
  });
});

import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { initI18n } from '../../core/i18n';
import type { CartLine, CheckoutKind } from '../flowTypes';
import { CartColumn } from './CartColumn';
import { ValidateBar } from './ValidateBar';

initI18n('fr');

const drill: CartLine = { item_id: 1, name: 'Perceuse', code: 'PER-1', quantity: 3, available_quantity: 2 };
const radio: CartLine = {
  item_id: 5,
  item_variant_id: 8,
  name: 'Radio · SN9',
  code: 'R-8',
  quantity: 1,
  available_quantity: 0,
  serial_number: 'SN9',
};
const tape: CartLine = { item_id: 2, name: 'Scotch', code: '', quantity: 4, available_quantity: 9, is_consumable: true };
const gloves: CartLine = { item_id: 3, name: 'Gants', code: '', quantity: 2, available_quantity: 9, is_consumable: true };

describe('CartColumn', () => {
  function show(cart: CartLine[]) {
    const onUpdateQuantity = vi.fn();
    const onRemove = vi.fn();
    render(<CartColumn cart={cart} onUpdateQuantity={onUpdateQuantity} onRemove={onRemove} />);
    return { onUpdateQuantity, onRemove };
  }

  it('counts lines in the heading and units in the pill, and flags every line above its stock', () => {
    show([drill, radio, tape]);
    expect(screen.getByRole('heading')).toHaveTextContent('Panier (3)');
    expect(screen.getByText('8')).toBeInTheDocument();
    expect(screen.getByText('SN: SN9')).toBeInTheDocument();
    expect(screen.getAllByText(/^Stock insuffisant/).map((node) => node.textContent)).toEqual([
      'Stock insuffisant (dispo : 2)',
      'Stock insuffisant (dispo : 0)',
    ]);
  });

  it('shows the hint when empty', () => {
    show([]);
    expect(screen.getByRole('heading')).toHaveTextContent('Panier (0)');
    expect(screen.getByText('Panier vide — scannez ou recherchez un article')).toBeInTheDocument();
  });

  it('changes and removes the addressed line, never below 1, and a unit never above 1', () => {
    const { onUpdateQuantity, onRemove } = show([drill, radio]);
    expect(screen.getByRole('button', { name: 'Quantité pour Radio · SN9 −' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Quantité pour Radio · SN9 +' })).toBeDisabled();
    const unitField = screen.getByRole('textbox', { name: 'Quantité pour Radio · SN9' });
    fireEvent.change(unitField, { target: { value: '2' } });
    fireEvent.blur(unitField);
    expect(unitField).toHaveValue('1');
    expect(onUpdateQuantity).not.toHaveBeenCalled();

    fireEvent.click(screen.getByRole('button', { name: 'Quantité pour Perceuse +' }));
    expect(onUpdateQuantity).toHaveBeenLastCalledWith(1, 4, undefined);

    const field = screen.getByRole('textbox', { name: 'Quantité pour Perceuse' });
    fireEvent.change(field, { target: { value: '0' } });
    fireEvent.blur(field);
    expect(onUpdateQuantity).toHaveBeenLastCalledWith(1, 1, undefined);

    fireEvent.click(screen.getByRole('button', { name: 'Retirer Radio · SN9' }));
    expect(onRemove).toHaveBeenCalledExactlyOnceWith(5, 8);
  });
});

describe('ValidateBar', () => {
  const HINT = /^Le panier contient/;

  it.each<[string, CheckoutKind, boolean, CartLine[], string | null]>([
    ['a mixed rental cart, counted in lines', 'rental', true, [drill, tape, gloves], 'Le panier contient 1 article à rendre et 2 consommables'],
    ['a mixed sale cart', 'sale', true, [drill, tape], null],
    ['a mixed rental cart with the split off', 'rental', false, [drill, tape], null],
    ['a rental cart of consumables only', 'rental', true, [tape, gloves], null],
  ])('hint for %s', (_, kind, autoSplit, cart, expected) => {
    render(<ValidateBar kind={kind} autoSplit={autoSplit} cart={cart} canCheckout isPending={false} onValidate={() => {}} />);
    if (expected === null) expect(screen.queryByText(HINT)).toBeNull();
    else expect(screen.getByText(HINT).textContent).toContain(expected);
  });

  it.each([
    [true, false, true],
    [false, false, false],
    [true, true, false],
  ])('with canCheckout %s and pending %s the button is enabled: %s', (canCheckout, isPending, enabled) => {
    const onValidate = vi.fn();
    render(<ValidateBar kind="rental" autoSplit cart={[tape]} canCheckout={canCheckout} isPending={isPending} onValidate={onValidate} />);
    const button = screen.getByRole('button', { name: "✓ VALIDER L'EMPRUNT" });
    fireEvent.click(button);
    expect(button.hasAttribute('disabled')).toBe(!enabled);
    expect(onValidate).toHaveBeenCalledTimes(enabled ? 1 : 0);
  });

  it.each<[string, CartLine[], string | null]>([
    ['every line within its stock', [tape, gloves], null],
    ['lines above their stock, named', [drill, tape, radio], 'Stock insuffisant : Perceuse, Radio · SN9'],
  ])('with %s, says which lines keep it from validating', (_, cart, reason) => {
    render(<ValidateBar kind="sale" autoSplit cart={cart} canCheckout={reason === null} isPending={false} onValidate={() => {}} />);
    expect(screen.queryByText(/^Stock insuffisant/)?.textContent ?? null).toBe(reason);
  });
});

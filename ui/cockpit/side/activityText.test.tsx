import { act, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, expect, it } from 'vitest';
import { changeLanguage } from '../../core/i18n';
import { useActivityLogStore, type ActivityEntry } from '../../core/stores/activityLogStore';
import { ActivityList } from './ActivityList';

const now = Date.now();
const earlier = (id: string, label: string, detail?: string): ActivityEntry =>
  ({ id, timestamp: now, type: label.startsWith('Retour') ? 'return' : 'checkout', label, ...(detail ? { detail } : {}) });

beforeEach(() => {
  useActivityLogStore.setState({ entries: [] });
  const { addEntry } = useActivityLogStore.getState();
  // Entries as earlier versions stored them: finished French text.
  useActivityLogStore.setState({
    entries: [earlier('e1', 'Emprunt — Ben Roth', 'Caisse magasin ×2'), earlier('e2', 'Retour — '), earlier('e3', 'Inventaire fait')],
  });
  addEntry({ kind: 'return', renterName: 'Léa Rochat', items: [{ name: 'Radio' }, { name: 'Gaffer' }] });
  addEntry({ kind: 'sale', renterName: '', items: [{ name: 'Gilet', quantity: 2 }] });
  addEntry({ kind: 'rental', renterName: 'Zoé Müller', items: [{ name: 'Perceuse', quantity: 1 }, { name: 'Scotch', quantity: 3 }] });
});
afterEach(() => changeLanguage('fr'));

const rows = (title: string) =>
  within(screen.getByRole('list', { name: title }))
    .getAllByRole('listitem')
    .map((row) => [...row.querySelectorAll('p')].map((line) => line.textContent));

it('writes every entry in the language shown, again after a switch; earlier entries stay listed', async () => {
  render(<ActivityList />);
  expect(rows('Activité récente')).toEqual([
    ['Emprunt — Zoé Müller', 'Perceuse ×1, Scotch ×3'],
    ['Vente', 'Gilet ×2'],
    ['Retour — Léa Rochat', 'Radio, Gaffer'],
    ['Emprunt — Ben Roth', 'Caisse magasin ×2'],
    ['Retour'],
    ['Inventaire fait'],
  ]);

  await act(() => changeLanguage('en'));
  expect(rows('Recent activity')).toEqual([
    ['Rental — Zoé Müller', 'Perceuse ×1, Scotch ×3'],
    ['Sale', 'Gilet ×2'],
    ['Return — Léa Rochat', 'Radio, Gaffer'],
    // An earlier entry of the usual shape is told again in English; any other keeps its words.
    ['Rental — Ben Roth', 'Caisse magasin ×2'],
    ['Return'],
    ['Inventaire fait'],
  ]);
});

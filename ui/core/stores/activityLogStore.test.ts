import { describe, expect, it, vi } from 'vitest';

const KEY = 'kelvora-kiosk-activity-storage';

async function startStore() {
  vi.resetModules();
  return (await import('./activityLogStore')).useActivityLogStore;
}

describe('ActivityLogStore', () => {
  it('keeps the 50 newest entries, newest first, and restores them at the next start', async () => {
    const store = await startStore();
    for (let n = 1; n <= 51; n++) store.getState().addEntry({ kind: 'rental', renterName: `Bénévole ${n}`, items: [] });
    store.getState().addEntry({ kind: 'return', renterName: 'Equipe Scene', items: [{ name: 'Radio' }] });

    const { entries } = store.getState();
    expect(entries).toHaveLength(50);
    expect(entries[0]).toMatchObject({ type: 'return', kind: 'return', renterName: 'Equipe Scene', items: [{ name: 'Radio' }] });
    expect(entries[0].id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(entries.at(-1)?.renterName).toBe('Bénévole 3');
    expect(new Set(entries.map((e) => e.id)).size).toBe(50);

    const record = JSON.parse(localStorage.getItem(KEY)!);
    expect(record.version).toBe(0);
    expect(Object.keys(record.state)).toEqual(['entries']);

    const restarted = await startStore();
    expect(restarted.getState().entries).toEqual(entries);
  });

  it('records what happened, not a text; every checkout kind is listed as a checkout', async () => {
    const store = await startStore();
    const items = [{ name: 'Perceuse', quantity: 2 }];
    store.getState().addEntry({ kind: 'sale', renterName: '', items, pendingKeys: ['k1'] });
    items[0].quantity = 5; // the caller's list is not kept by reference
    expect(store.getState().entries[0]).toEqual({
      id: expect.any(String),
      timestamp: expect.any(Number),
      type: 'checkout',
      kind: 'sale',
      renterName: '',
      items: [{ name: 'Perceuse', quantity: 2 }],
      pendingKeys: ['k1'],
    });
  });

  it('restores entries of the earlier form next to new ones, as they were stored', async () => {
    const earlier = { id: 'a1', timestamp: 1_700_000_000_000, type: 'return', label: 'Retour — Léa', detail: 'Radio' };
    localStorage.setItem(KEY, JSON.stringify({ state: { entries: [earlier] }, version: 0 }));
    const store = await startStore();
    store.getState().addEntry({ kind: 'rental', renterName: 'Zoé', items: [] });
    expect(store.getState().entries.map((e) => e.id)).toEqual([expect.any(String), 'a1']);
    expect(store.getState().entries[1]).toEqual(earlier);
  });
});

import { describe, expect, it, vi } from 'vitest';

const KEY = 'kelvora-kiosk-activity-storage';

async function startStore() {
  vi.resetModules();
  return (await import('./activityLogStore')).useActivityLogStore;
}

describe('ActivityLogStore', () => {
  it('keeps the 50 newest entries, newest first, and restores them at the next start', async () => {
    const store = await startStore();
    for (let n = 1; n <= 51; n++) store.getState().addEntry({ type: 'checkout', label: `Emprunt — ${n}` });
    store.getState().addEntry({ type: 'return', label: 'Retour — Equipe Scene', detail: 'Radio ×2' });

    const { entries } = store.getState();
    expect(entries).toHaveLength(50);
    expect(entries[0]).toMatchObject({ type: 'return', label: 'Retour — Equipe Scene', detail: 'Radio ×2' });
    expect(entries[0].id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(entries.at(-1)?.label).toBe('Emprunt — 3');
    expect(new Set(entries.map((e) => e.id)).size).toBe(50);

    const record = JSON.parse(localStorage.getItem(KEY)!);
    expect(record.version).toBe(0);
    expect(Object.keys(record.state)).toEqual(['entries']);

    const restarted = await startStore();
    expect(restarted.getState().entries).toEqual(entries);
  });
});

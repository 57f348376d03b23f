import '../../core/i18n';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { AxiosError, AxiosHeaders, type AxiosAdapter, type InternalAxiosRequestConfig } from 'axios';
import { toast } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getApiClient, resetApiClient } from '../../core/api/client';
import { testConnection } from '../../core/api/operations/testConnection';
import { LiveRegion } from '../../core/components/LiveRegion';
import { useAppStateStore } from '../../core/stores/appStateStore';
import { useConfigStore } from '../../core/stores/configStore';
import { createOfflineQueueService, type OfflineQueueDeps } from '../offlineQueueService';
import type { NewQueuedRequest } from '../queueTypes';
import { FakeSql } from '../testing/fakeSql';
import { ConnectionStatusIndicator } from './ConnectionStatusIndicator';

vi.mock('../../core/api/operations/testConnection', () => ({ testConnection: vi.fn() }));
const probe = vi.mocked(testConnection);

const networkError = () => new AxiosError('Network Error', 'ERR_NETWORK');
const serverError = (status: number) => {
  const config = { headers: new AxiosHeaders() };
  return new AxiosError('Request failed', 'ERR_BAD_RESPONSE', config, {}, { status, statusText: '', headers: {}, config, data: { message: 'Base de données indisponible' } });
};

function row(note: string, extra: Partial<NewQueuedRequest> = {}): NewQueuedRequest {
  return { url: '/kiosk/movements', method: 'POST', data: { note }, headers: {}, retryCount: 0, maxRetries: 3, status: 'pending', ...extra };
}

/** Moves the fake clock and lets the promises it releases settle. */
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

interface Start {
  reachable?: boolean;
  configured?: boolean;
  rows?: readonly NewQueuedRequest[];
  send?: OfflineQueueDeps['send'];
  deps?: Partial<OfflineQueueDeps>;
}

async function start({ reachable = true, configured = true, rows = [], send = vi.fn(async () => ({})), deps = {} }: Start = {}) {
  const sql = new FakeSql();
  const service = createOfflineQueueService({ inShell: () => true, open: async () => sql.database(), send, ...deps });
  for (const r of rows) await service.enqueue(r);
  probe.mockResolvedValue({ ok: reachable, reachable });
  useConfigStore.setState({ isConfigured: configured });
  useAppStateStore.setState({ isOnline: true });
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <ConnectionStatusIndicator />
    </QueryClientProvider>,
  );
  await advance(0);
  return { sql, service, send };
}

const statusButton = () => document.querySelector<HTMLButtonElement>('[data-status]')!;
const pendingPill = () => document.querySelector<HTMLButtonElement>('[data-pending-count]');
const syncButton = () => screen.queryByRole('button', { name: /Synchroni/ });

beforeEach(() => {
  probe.mockReset();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
});
afterEach(() => {
  vi.useRealTimers();
});

describe('status indicator', () => {
  it.each([
    ['unreachable server', { reachable: false, rows: [row('a')] }, 'offline', 'Hors ligne', null],
    ['reachable, nothing queued', {}, 'online', 'En ligne', null],
    ['reachable, one request being replayed', { rows: [row('a')], send: () => new Promise<never>(() => {}) }, 'pending', 'En ligne', 'Synchronisation…'],
    ['reachable, a conflict', { rows: [row('a', { status: 'conflict' })] }, 'online', 'En ligne1 conflit', null],
  ] as const)('%s', async (_, options, status, text, sync) => {
    await start(options);
    expect(statusButton()).toHaveAttribute('data-status', status);
    expect(statusButton()).toHaveTextContent(text);
    expect(syncButton()?.textContent ?? null).toBe(sync);
    if (sync) expect(syncButton()).toBeDisabled();
    // The count of waiting writes shows whether the server can be reached or not.
    const rows: readonly NewQueuedRequest[] = 'rows' in options ? options.rows : [];
    expect(pendingPill()?.textContent ?? null).toBe(rows.some((r) => r.status === 'pending') ? '1 en attente' : null);
  });

  it('says a lost and a regained connection in the live region, not the first status nor a new language', async () => {
    render(<LiveRegion />);
    const region = screen.getByTestId('live-region');
    const before = region.firstElementChild; // what earlier tests had said, if anything
    await start();
    expect(region.firstElementChild).toBe(before);

    act(() => useAppStateStore.setState({ isOnline: false }));
    expect(region).toHaveTextContent(/^Hors ligne$/);
    act(() => useAppStateStore.setState({ isOnline: true }));
    expect(region).toHaveTextContent(/^En ligne$/);
    const said = region.firstElementChild;

    const i18n = (await import('../../core/i18n')).default;
    try {
      await act(() => i18n.changeLanguage('en'));
      expect(statusButton()).toHaveTextContent('Online');
      expect(region.firstElementChild).toBe(said);
    } finally {
      await act(() => i18n.changeLanguage('fr'));
    }
  });

  it('replays at once and again after the pause while reachable and pending', async () => {
    const send = vi.fn<OfflineQueueDeps['send']>().mockRejectedValueOnce(networkError()).mockResolvedValue({});
    await start({ rows: [row('a')], send });
    expect(send).toHaveBeenCalledTimes(1);
    expect(statusButton()).toHaveTextContent('En ligne');
    expect(pendingPill()).toHaveTextContent('1 en attente');
    expect(syncButton()).toHaveTextContent('Synchroniser');

    await advance(5000);
    expect(send).toHaveBeenCalledTimes(2);
    expect(statusButton()).toHaveTextContent('En ligne');
    expect(pendingPill()).toBeNull();
    expect(syncButton()).toBeNull();
  });

  it('a server failing with 500 for a minute is drained once it heals, without any press and without conflict', async () => {
    const failing = { on: true };
    const send = vi.fn<OfflineQueueDeps['send']>(async () => {
      if (failing.on) throw serverError(500);
      return {};
    });
    const { sql } = await start({ rows: [row('a'), row('b')], send });
    await advance(60_000);
    // Attempts at 0, 5, 15 and 35 s: the pauses grow, the order is kept, nothing is given up.
    expect(send.mock.calls.map(([r]) => (r.data as { note: string }).note)).toEqual(['a', 'a', 'a', 'a']);
    expect(sql.rows().map((r) => [r.status, r.retry_count, r.error])).toEqual([
      ['pending', 4, 'status:500'],
      ['pending', 0, null],
    ]);

    failing.on = false;
    await advance(60_000);
    expect(sql.rows()).toEqual([]);
    expect(statusButton()).toHaveTextContent('En ligne');
    expect(pendingPill()).toBeNull();
  });

  it('sends at once when the server becomes reachable again, whatever the pause', async () => {
    const send = vi.fn<OfflineQueueDeps['send']>().mockRejectedValueOnce(networkError()).mockRejectedValueOnce(networkError()).mockResolvedValue({});
    const { sql } = await start({ rows: [row('a')], send });
    await advance(5000);
    expect(send).toHaveBeenCalledTimes(2); // now paused for 10 s
    act(() => useAppStateStore.setState({ isOnline: false }));
    act(() => useAppStateStore.setState({ isOnline: true }));
    await advance(0);
    expect(send).toHaveBeenCalledTimes(3);
    expect(sql.rows()).toEqual([]);
  });

  it('never replays on an unconfigured kiosk, and does not probe it', async () => {
    const { send } = await start({ configured: false, rows: [row('a')] });
    await advance(30_000);
    expect(probe).not.toHaveBeenCalled();
    expect(send).not.toHaveBeenCalled();
  });

  it('probes every 30 s and shows the server as it last answered', async () => {
    await start();
    expect(statusButton()).toHaveTextContent('En ligne');
    probe.mockResolvedValue({ ok: false, reachable: false });
    await advance(29_000);
    expect(statusButton()).toHaveTextContent('En ligne');
    await advance(1000);
    expect(statusButton()).toHaveTextContent('Hors ligne');
    expect(probe).toHaveBeenCalledTimes(2);
  });
});

describe('reachability from the answers of every request', () => {
  type Outcome = 'answer 200' | 'answer 500' | 'no answer' | 'time-out' | 'cancelled';
  const respond = (config: InternalAxiosRequestConfig, status: number) => ({ data: {}, status, statusText: '', headers: {}, config });
  const adapters: Record<Outcome, AxiosAdapter> = {
    'answer 200': async (config) => respond(config, 200),
    'answer 500': async (config) => {
      throw new AxiosError('Request failed', 'ERR_BAD_RESPONSE', config, null, respond(config, 500));
    },
    'no answer': async (config) => {
      throw new AxiosError('Network Error', 'ERR_NETWORK', config);
    },
    'time-out': async (config) => {
      throw new AxiosError('timeout of 15000ms exceeded', 'ECONNABORTED', config);
    },
    cancelled: async (config) => {
      throw new AxiosError('canceled', 'ERR_CANCELED', config);
    },
  };
  /** A request of any screen through the one client, answered as `outcome` says. */
  async function request(outcome: Outcome) {
    getApiClient().defaults.adapter = adapters[outcome];
    await act(() => getApiClient().get('/kiosk/search', { headers: new AxiosHeaders() }).catch(() => {}));
  }

  it.each<[boolean, Outcome, string]>([
    [false, 'answer 200', 'En ligne'],
    [false, 'answer 500', 'En ligne'],
    [true, 'no answer', 'Hors ligne'],
    [true, 'time-out', 'Hors ligne'],
    [true, 'cancelled', 'En ligne'],
    [false, 'cancelled', 'Hors ligne'],
  ])('reachable %s, then a request with %s: %s at once', async (reachable, outcome, shown) => {
    await start({ reachable });
    expect(statusButton()).toHaveTextContent(reachable ? 'En ligne' : 'Hors ligne');
    await request(outcome);
    expect(statusButton()).toHaveTextContent(shown);
  });

  it('follows the client built after the connection settings change', async () => {
    await start({ reachable: false });
    act(() => useConfigStore.setState({ apiBaseUrl: 'https://inventaire.example/api' }));
    resetApiClient();
    await advance(0);
    await request('answer 200');
    expect(statusButton()).toHaveTextContent('En ligne');
  });

  it('probes every 5 s while the server is unreachable', async () => {
    await start({ reachable: false });
    expect(probe).toHaveBeenCalledTimes(1);
    await advance(5000);
    expect(probe).toHaveBeenCalledTimes(2);
    probe.mockResolvedValue({ ok: true, reachable: true });
    await advance(5000);
    expect(statusButton()).toHaveTextContent('En ligne');
    await advance(25_000);
    expect(probe).toHaveBeenCalledTimes(3);
  });
});

describe('sync now', () => {
  it.each([
    // Without an answer a run stops at the first request, keeping the queue's order.
    ['requests still failing', () => Promise.reject(networkError()), 2, 'warning', 'Synchronisation incomplète (2 en attente)'],
    ['the server taking them', () => Promise.resolve({}), 3, 'success', 'Synchronisation terminée'],
  ] as const)('reports the outcome with %s', async (_, manualOutcome, sends, kind, text) => {
    const shown = vi.spyOn(toast, kind);
    const send = vi.fn<OfflineQueueDeps['send']>(() => Promise.reject(networkError()));
    await start({ rows: [row('a'), row('b')], send });
    expect(send).toHaveBeenCalledTimes(1); // the automatic run

    send.mockImplementation(manualOutcome);
    fireEvent.click(syncButton()!);
    await advance(0);
    expect(send).toHaveBeenCalledTimes(sends);
    expect(shown).toHaveBeenCalledWith(text);
  });

  it('says the sync failed when the queue cannot be read', async () => {
    const shown = vi.spyOn(toast, 'error');
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { sql } = await start({ rows: [row('a')], send: () => Promise.reject(networkError()) });
    sql.failOn(/^SELECT/);
    fireEvent.click(syncButton()!);
    await advance(0);
    expect(shown).toHaveBeenCalledWith('Échec de la synchronisation');
    expect(log).toHaveBeenCalledWith('Failed to process offline queue:', expect.any(Error));
  });
});

describe('conflicts dialog', () => {
  it('is no control while there is nothing to open', async () => {
    await start();
    expect(statusButton().tagName).not.toBe('BUTTON');
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('lists conflicts, keeps a card whose resolution failed, and closes after the last one', async () => {
    const { sql } = await start({
      rows: [
        row('a', { status: 'conflict', conflictData: { conflictReason: 'Stock insuffisant' }, error: 'HTTP 409' }),
        row('b', { status: 'conflict', url: '/kiosk/movements/5001/return-lines' }),
      ],
    });
    expect(statusButton()).toHaveTextContent('2 conflits');
    fireEvent.click(statusButton());
    await advance(0);
    const dialog = screen.getByRole('dialog', { name: 'Conflits de synchronisation' });
    const cards = within(dialog).getAllByRole('listitem');
    expect(cards.map((c) => c.querySelector('p')!.textContent)).toEqual(['Envoi', 'Retour — Emprunt #5001']);
    expect(cards[0]).toHaveTextContent('Le serveur a refusé cet envoi : Stock insuffisant');
    expect(cards[0]).toHaveTextContent('HTTP 409');

    sql.failOn(/^DELETE/);
    fireEvent.click(within(cards[1]).getByRole('button', { name: 'Garder serveur' }));
    await advance(0);
    expect(within(dialog).getAllByRole('listitem')).toHaveLength(2);
    sql.failNever();

    fireEvent.click(within(cards[0]).getByRole('button', { name: 'Annuler' }));
    await advance(0);
    expect(within(dialog).getAllByRole('listitem')).toHaveLength(1);
    expect(statusButton()).toHaveTextContent('1 conflit');

    fireEvent.click(within(dialog).getByRole('button', { name: 'Garder serveur' }));
    await advance(0);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(sql.rows()).toEqual([expect.objectContaining({ status: 'failed', error: 'User cancelled' })]);
  });
});

describe('pending panel', () => {
  const lend = row('lend', {
    headers: { 'Idempotency-Key': 'k-lend' },
    summary: { kind: 'lend', renterId: 6, renterName: 'Léa Rochat', items: [{ name: 'Talkie festival', quantity: 2, itemId: 102 }] },
  });
  const ret = row('return', {
    url: '/kiosk/movements/5004/return-lines',
    summary: { kind: 'return', renterName: 'Zoé Müller', rentalId: 5004, items: [{ name: 'Radio — RAD-003', quantity: 1, itemId: 104 }] },
  });

  async function openPanel(options: Start) {
    const env = await start(options);
    fireEvent.click(pendingPill()!);
    await advance(0);
    return { ...env, dialog: screen.getByRole('dialog') };
  }

  it.each([
    ['fr', [
      ['Emprunt — Pour Léa Rochat', 'Talkie festival ×2', '1 tentative', 'Dernière erreur : le serveur a répondu 503'],
      ['Retour — Pour Zoé Müller · Emprunt #5004', 'Radio — RAD-003 ×1', 'En file depuis'],
    ]],
    ['en', [
      ['Lend — For Léa Rochat', 'Talkie festival ×2', '1 attempt', 'Last error: the server answered 503'],
      ['Return — For Zoé Müller · Rental #5004', 'Radio — RAD-003 ×1', 'Waiting since'],
    ]],
  ] as const)('tells each waiting write in plain words (%s)', async (language, expected) => {
    const i18n = (await import('../../core/i18n')).default;
    await act(() => i18n.changeLanguage(language));
    try {
      const { dialog } = await openPanel({ rows: [lend, ret], send: vi.fn(() => Promise.reject(serverError(503))) });
      const cards = within(dialog).getAllByRole('listitem');
      expect(cards).toHaveLength(2);
      expected.forEach((texts, i) => texts.forEach((text) => expect(cards[i]).toHaveTextContent(text)));
      expect(dialog).not.toHaveTextContent(language === 'fr' ? 'Waiting' : 'attente');
    } finally {
      await act(() => i18n.changeLanguage('fr'));
    }
  });

  it('retries now past the pause, and closes with Escape and with ×', async () => {
    const send = vi.fn<OfflineQueueDeps['send']>().mockRejectedValueOnce(serverError(500)).mockReturnValue(new Promise<never>(() => {}));
    const { dialog } = await openPanel({ rows: [lend], send });
    expect(send).toHaveBeenCalledTimes(1);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Réessayer maintenant' }));
    await advance(0);
    expect(send).toHaveBeenCalledTimes(2);

    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(pendingPill()!);
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Fermer' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a write waiting past the threshold shows the counter stuck, and is abandoned only after a confirmation naming it', async () => {
    const { sql, dialog } = await openPanel({
      rows: [lend, ret],
      send: vi.fn(() => Promise.reject(networkError())),
      deps: { stuckAfterMs: 60_000 },
    });
    expect(statusButton()).not.toHaveTextContent('Envoi bloqué');
    expect(within(dialog).queryByRole('button', { name: 'Abandonner…' })).toBeNull();

    await advance(66_000);
    expect(statusButton()).toHaveTextContent('Envoi bloqué');
    const [stuck] = within(dialog).getAllByRole('listitem');
    expect(stuck).toHaveTextContent('Bloqué depuis');
    fireEvent.click(within(stuck).getAllByRole('button', { name: 'Abandonner…' })[0]);
    const confirm = within(stuck).getByRole('alertdialog', { name: 'Abandonner cet envoi ?' });
    expect(confirm).toHaveTextContent('Ceci ne sera jamais enregistré sur le serveur : Emprunt — Pour Léa Rochat — Talkie festival ×2');

    fireEvent.click(within(confirm).getByRole('button', { name: 'Garder en attente' }));
    expect(sql.rows().map((r) => r.status)).toEqual(['pending', 'pending']);

    fireEvent.click(within(stuck).getByRole('button', { name: 'Abandonner…' }));
    fireEvent.click(within(stuck).getByRole('button', { name: 'Abandonner définitivement' }));
    await advance(0);
    expect(sql.rows().map((r) => r.status)).toEqual(['failed', 'pending']);
    expect(within(dialog).getAllByRole('listitem')).toHaveLength(1);
    expect(pendingPill()).toHaveTextContent('1 en attente');
  });
});

describe('conflict cards', () => {
  it('name the write, lead the refusal in the operator language, explain each action, and close with Escape and ×', async () => {
    await start({
      rows: [
        row('a', {
          status: 'conflict',
          conflictData: { conflictReason: 'Insufficient stock' },
          error: 'Insufficient stock',
          summary: { kind: 'lend', renterName: 'Léa Rochat', items: [{ name: 'Talkie festival', quantity: 1 }] },
        }),
      ],
    });
    fireEvent.click(statusButton());
    await advance(0);
    const dialog = screen.getByRole('dialog', { name: 'Conflits de synchronisation' });
    const [card] = within(dialog).getAllByRole('listitem');
    expect(card).toHaveTextContent('Emprunt — Pour Léa Rochat');
    expect(card).toHaveTextContent('Talkie festival ×1');
    expect(card).toHaveTextContent('Le serveur a refusé cet emprunt : Insufficient stock');
    expect(card.textContent!.split('Insufficient stock')).toHaveLength(2); // told once
    expect(card).not.toHaveTextContent('POST');
    for (const help of ['Renvoie cet envoi tel quel au serveur.', 'le serveur reste tel', "n'est jamais fait sur le serveur"]) {
      expect(card).toHaveTextContent(help);
    }

    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(statusButton());
    await advance(0);
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Fermer' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

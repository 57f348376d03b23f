import { toast } from 'sonner';
import { describe, expect, it, vi } from 'vitest';
import { enqueueWithToast } from './enqueueWithToast';
import { OfflineQueueService } from './offlineQueueService';
import type { NewQueuedRequest } from './queueTypes';
import { FakeSql } from './testing/fakeSql';

const request: NewQueuedRequest = { url: '/kiosk/movements', method: 'POST', data: { note: 'x' }, headers: {}, retryCount: 0, maxRetries: 3, status: 'pending' };
const texts = { queued: 'Hors ligne — emprunt mis en file d\'attente', failed: "Impossible d'enregistrer l'emprunt" };

describe('enqueueWithToast', () => {
  it('queues the request and warns that it was queued', async () => {
    const warning = vi.spyOn(toast, 'warning');
    const sql = new FakeSql();
    const service = new OfflineQueueService({ inShell: () => true, open: async () => sql.database() });
    await expect(enqueueWithToast(request, texts, service)).resolves.toBe(true);
    expect(warning).toHaveBeenCalledWith(texts.queued);
    expect(sql.rows()).toHaveLength(1);
  });

  it.each([
    ['outside the shell', new OfflineQueueService({ inShell: () => false })],
    ['with a database that cannot be opened', new OfflineQueueService({ inShell: () => true, open: () => Promise.reject(new Error('locked')) })],
  ])('shows the failure text and tells its caller %s', async (_, service) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const error = vi.spyOn(toast, 'error');
    const warning = vi.spyOn(toast, 'warning');
    await expect(enqueueWithToast(request, texts, service)).resolves.toBe(false);
    expect(error).toHaveBeenCalledWith(texts.failed);
    expect(warning).not.toHaveBeenCalled();
  });
});

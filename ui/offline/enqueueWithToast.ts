// The form in which screens queue a write that got no answer: queue it and say so by toast.
import { toast } from 'sonner';
import { getOfflineQueueService, type OfflineQueueService } from './offlineQueueService';
import type { NewQueuedRequest } from './queueTypes';

export interface EnqueueTexts {
  /** Warning toast once the request is stored. */
  queued: string;
  /** Error toast when it could not be stored. */
  failed: string;
}

/**
 * Stores `request` and shows `queued`, or `failed` when storing failed for any reason. Never
 * fails; resolves with whether the request was queued. A caller that already sent the write
 * once with an `Idempotency-Key` puts that header in `headers`, so the replay reuses it.
 */
export async function enqueueWithToast(
  request: NewQueuedRequest,
  texts: EnqueueTexts,
  service: OfflineQueueService = getOfflineQueueService(),
): Promise<boolean> {
  try {
    await service.enqueue(request);
  } catch (error) {
    console.error('Failed to queue request offline:', error);
    toast.error(texts.failed);
    return false;
  }
  toast.warning(texts.queued);
  return true;
}

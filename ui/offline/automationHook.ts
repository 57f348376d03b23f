// Under WebDriver automation only, the queue is reachable from the page for the real-window tests
// (no screen queues anything before the cockpit does).
import type { OfflineQueueService } from './offlineQueueService';

declare global {
  interface Window {
    __kelvoraOfflineQueue?: Pick<OfflineQueueService, 'enqueue' | 'getStats' | 'getPendingWrites' | 'setStuckAfterMs'>;
  }
}

export function exposeQueueUnderAutomation(service: OfflineQueueService): void {
  if (typeof navigator === 'undefined' || navigator.webdriver !== true) return;
  window.__kelvoraOfflineQueue = {
    enqueue: (request) => service.enqueue(request),
    getStats: () => service.getStats(),
    getPendingWrites: () => service.getPendingWrites(),
    setStuckAfterMs: (ms) => service.setStuckAfterMs(ms),
  };
}

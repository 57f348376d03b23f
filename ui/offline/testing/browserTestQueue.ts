// In builds for the browser test suite, the offline queue keeps its rows in the page's memory, as
// the shell's SQLite keeps them on disk, so that the suite reaches what only the queue shows:
// writes waiting for the server, writes the server refused. Every other build keeps the queue as
// it is (none outside the shell).
import { BROWSER_TEST_MODE } from '../../core/boot/testHooks';
import type { OfflineQueueDeps } from '../offlineQueueService';
import { FakeSql } from './fakeSql';

export function browserTestQueueDeps(): Partial<OfflineQueueDeps> {
  if (!BROWSER_TEST_MODE) return {};
  const sql = new FakeSql();
  return { inShell: () => true, open: async (path) => sql.database(path) };
}

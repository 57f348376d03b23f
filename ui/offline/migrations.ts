// Schema of the offline queue database and the migrations that bring a database up to it.
import type { SqlDatabase } from '../core/shell/sql';

export interface Migration {
  version: number;
  description: string;
  statement: string;
}

export const MIGRATIONS: readonly Migration[] = [
  {
    version: 1,
    description: 'create initial request_queue table',
    statement: `CREATE TABLE IF NOT EXISTS request_queue (
      id TEXT PRIMARY KEY,
      url TEXT NOT NULL,
      method TEXT NOT NULL,
      data TEXT,
      headers TEXT,
      timestamp INTEGER NOT NULL,
      retry_count INTEGER DEFAULT 0,
      max_retries INTEGER DEFAULT 3,
      status TEXT DEFAULT 'pending',
      error TEXT,
      conflict_data TEXT
    )`,
  },
  {
    version: 2,
    description: 'add summary to request_queue',
    // What the write is in the operator's terms (JSON), for the screens that show it while it waits.
    statement: 'ALTER TABLE request_queue ADD COLUMN summary TEXT',
  },
];

const CREATE_MIGRATIONS_TABLE = `CREATE TABLE IF NOT EXISTS schema_migrations (
  version INTEGER PRIMARY KEY,
  description TEXT NOT NULL,
  applied_at INTEGER NOT NULL
)`;

/** Applies, in list order, every migration newer than the highest version recorded. */
export async function runMigrations(
  db: SqlDatabase,
  now: () => number = Date.now,
  migrations: readonly Migration[] = MIGRATIONS,
): Promise<void> {
  await db.execute(CREATE_MIGRATIONS_TABLE);
  const [row] = await db.select<{ version?: number }>('SELECT MAX(version) AS version FROM schema_migrations');
  const current = row?.version ?? 0;
  for (const migration of migrations) {
    if (migration.version <= current) continue;
    await db.execute(migration.statement);
    await db.execute('INSERT INTO schema_migrations (version, description, applied_at) VALUES ($1, $2, $3)', [
      migration.version,
      migration.description,
      now(),
    ]);
  }
}

// The shell's SQL facility over SQLite: databases addressed by "sqlite:<file name>" in the
// per-user application folder, numbered parameters $1, $2, …, statements run in order.
import { invokeCommand } from '../bridge/commands';

export type SqlValue = string | number | boolean | null;
export type SqlRow = Record<string, string | number>;

export interface SqlExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

export interface SqlDatabase {
  readonly path: string;
  execute(query: string, values?: SqlValue[]): Promise<SqlExecuteResult>;
  select<T = SqlRow>(query: string, values?: SqlValue[]): Promise<T[]>;
  close(): Promise<void>;
}

export async function openDatabase(path: string): Promise<SqlDatabase> {
  const db = await invokeCommand<string>('sql.load', { db: path });
  return {
    path: db,
    execute: (query, values = []) => invokeCommand<SqlExecuteResult>('sql.execute', { db, query, values }),
    select: <T>(query: string, values: SqlValue[] = []) => invokeCommand<T[]>('sql.select', { db, query, values }),
    close: () => invokeCommand<null>('sql.close', { db }).then(() => undefined),
  };
}

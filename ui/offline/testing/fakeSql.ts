// An in-memory stand-in for the shell's SQL facility, enough for the queue's own statements. It
// keeps every statement with its values, insists that each numbered parameter has a value, and
// rejects any statement it does not know, so a changed statement shows up in the tests.
import type { SqlDatabase, SqlExecuteResult, SqlValue } from '../../core/shell/sql';

type Row = Record<string, SqlValue>;

export interface FakeSqlStatement {
  query: string;
  values: SqlValue[];
}

export class FakeSql {
  readonly tables = new Map<string, Row[]>();
  readonly statements: FakeSqlStatement[] = [];
  private failing: { pattern: RegExp; error: Error } | null = null;
  private nextRowid = 1;

  /** The database handle the service gets from `open`. */
  database(path = 'sqlite:offline_queue.db'): SqlDatabase {
    return {
      path,
      execute: async (query, values = []) => this.run(query, values) as SqlExecuteResult,
      select: async <T>(query: string, values: SqlValue[] = []) => this.run(query, values) as T[],
      close: async () => undefined,
    };
  }

  /** Makes the next statements matching `pattern` fail until `failNever`. */
  failOn(pattern: RegExp, error = new Error('disk I/O error')): void {
    this.failing = { pattern, error };
  }

  failNever(): void {
    this.failing = null;
  }

  rows(table = 'request_queue'): Row[] {
    return this.tables.get(table) ?? [];
  }

  private table(name: string): Row[] {
    const rows = this.tables.get(name);
    if (!rows) throw new Error(`no such table: ${name}`);
    return rows;
  }

  private run(query: string, values: SqlValue[]): unknown {
    const sql = query.replace(/\s+/g, ' ').trim();
    this.statements.push({ query: sql, values });
    if (this.failing?.pattern.test(sql)) throw this.failing.error;
    const highest = Math.max(0, ...[...sql.matchAll(/\$(\d+)/g)].map((m) => Number(m[1])));
    if (highest !== values.length) throw new Error(`${values.length} values for ${highest} parameters: ${sql}`);
    const param = (token: string): SqlValue => (token === 'NULL' ? null : values[Number(token.slice(1)) - 1]);

    let m: RegExpMatchArray | null;
    if ((m = sql.match(/^CREATE TABLE IF NOT EXISTS (\w+) /))) {
      if (!this.tables.has(m[1])) this.tables.set(m[1], []);
      return { rowsAffected: 0, lastInsertId: 0 };
    }
    if ((m = sql.match(/^ALTER TABLE (\w+) ADD COLUMN \w+ TEXT$/))) {
      this.table(m[1]);
      return { rowsAffected: 0, lastInsertId: 0 };
    }
    if ((m = sql.match(/^INSERT INTO (\w+) \(([^)]+)\) VALUES \(([^)]+)\)$/))) {
      const columns = m[2].split(',').map((c) => c.trim());
      const tokens = m[3].split(',').map((c) => c.trim());
      const rowid = this.nextRowid++;
      const row: Row = { rowid };
      columns.forEach((column, i) => (row[column] = param(tokens[i])));
      this.table(m[1]).push(row);
      return { rowsAffected: 1, lastInsertId: rowid };
    }
    if (sql === 'SELECT MAX(version) AS version FROM schema_migrations') {
      const versions = this.table('schema_migrations').map((r) => Number(r.version));
      return [versions.length ? { version: Math.max(...versions) } : {}];
    }
    if (sql.startsWith('SELECT COUNT(*) AS total,')) {
      const rows = this.table('request_queue');
      if (rows.length === 0) return [{ total: 0 }]; // SUM over no rows is NULL, left out like any NULL
      const count = (...statuses: string[]) => rows.filter((r) => statuses.includes(String(r.status))).length;
      return [{ total: rows.length, pending: count('pending', 'retrying'), failed: count('failed'), conflicts: count('conflict') }];
    }
    if ((m = sql.match(/^SELECT [\w, ]+ FROM request_queue WHERE (.+?)( ORDER BY timestamp ASC, rowid ASC)?$/))) {
      const match = this.where(m[1], param);
      const rows = this.table('request_queue').filter(match);
      // Without ORDER BY the order is unspecified: answer newest first so that a missing order shows.
      if (m[2]) rows.sort((a, b) => Number(a.timestamp) - Number(b.timestamp) || Number(a.rowid) - Number(b.rowid));
      else rows.reverse();
      return rows.map(withoutNulls);
    }
    if ((m = sql.match(/^UPDATE request_queue SET (.+) WHERE (.+)$/))) {
      const assignments = m[1].split(',').map((a) => a.split('=').map((s) => s.trim()));
      const rows = this.table('request_queue').filter(this.where(m[2], param));
      for (const row of rows) for (const [column, token] of assignments) row[column] = param(token);
      return { rowsAffected: rows.length, lastInsertId: 0 };
    }
    if ((m = sql.match(/^DELETE FROM request_queue( WHERE (.+))?$/))) {
      const rows = this.table('request_queue');
      const match = m[2] ? this.where(m[2], param) : () => true;
      const kept = rows.filter((r) => !match(r));
      this.tables.set('request_queue', kept);
      return { rowsAffected: rows.length - kept.length, lastInsertId: 0 };
    }
    throw new Error(`statement not known to the fake: ${sql}`);
  }

  /** Conditions joined by AND: `col = $n`, `col = 'text'`, `col IN ('a', 'b')`. */
  private where(clause: string, param: (token: string) => SqlValue): (row: Row) => boolean {
    const tests = clause.split(' AND ').map((condition) => {
      let m: RegExpMatchArray | null;
      if ((m = condition.match(/^(\w+) IN \((.+)\)$/))) {
        const allowed = m[2].split(',').map((s) => s.trim().replace(/^'|'$/g, ''));
        const column = m[1];
        return (row: Row) => allowed.includes(String(row[column]));
      }
      if ((m = condition.match(/^(\w+) = (\$\d+|'[^']*')$/))) {
        const column = m[1];
        const value = m[2].startsWith('$') ? param(m[2]) : m[2].slice(1, -1);
        return (row: Row) => row[column] === value;
      }
      throw new Error(`condition not known to the fake: ${condition}`);
    });
    return (row) => tests.every((test) => test(row));
  }
}

function withoutNulls(row: Row): Record<string, string | number> {
  const out: Record<string, string | number> = {};
  for (const [key, value] of Object.entries(row)) {
    if (value !== null && key !== 'rowid') out[key] = value as string | number;
  }
  return out;
}

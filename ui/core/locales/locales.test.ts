/// <reference types="node" />
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';
import en from './en.json';
import fr from './fr.json';

type Tree = { [key: string]: string | Tree };

function flatten(tree: Tree, prefix = ''): Map<string, string> {
  const out = new Map<string, string>();
  for (const [key, value] of Object.entries(tree)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (typeof value === 'string') out.set(path, value);
    else for (const [k, v] of flatten(value, path)) out.set(k, v);
  }
  return out;
}

const tables = { fr: flatten(fr), en: flatten(en) };
const placeholders = (text: string) => [...text.matchAll(/\{\{\s*([^}]+?)\s*\}\}/g)].map((m) => m[1]).sort();

/** Keys the screens look up with a default text; they have no table entry. */
const DEFAULT_ONLY_KEYS = new Set<string>([
]);

describe('translation tables', () => {
  it('French and English have exactly the same keys', () => {
    const onlyIn = (a: Map<string, string>, b: Map<string, string>) => [...a.keys()].filter((k) => !b.has(k));
    expect({ onlyFrench: onlyIn(tables.fr, tables.en), onlyEnglish: onlyIn(tables.en, tables.fr) }).toEqual({
      onlyFrench: [],
      onlyEnglish: [],
    });
  });

  it('hold every namespace with its number of keys (plural forms counted)', () => {
    const counts: Record<string, number> = {};
    for (const key of tables.fr.keys()) {
      const group = key.startsWith('setup.provisioning.') ? 'setup.provisioning' : key.split('.')[0];
      counts[group] = (counts[group] ?? 0) + 1;
    }
    expect(counts).toEqual({
      nav: 2, pin: 7, setup: 53, 'setup.provisioning': 37, cockpit: 11, checkout: 30, return: 15,
      returnDetail: 12, connection: 13, renterSearch: 6, activity: 10, openRentals: 7, conflicts: 15,
      createItemDialog: 13, printDialog: 13, batchPrint: 12, scan: 6, checkoutFlow: 4, returnFlow: 4,
      rentalStatus: 3, errors: 6, common: 3, bulkReturn: 33, pendingWrites: 26,
    });
    expect(tables.fr.size).toBe(341);
  });

  it('use the same placeholder names in both languages', () => {
    const mismatches = [...tables.fr]
      .filter(([key, text]) => placeholders(text).join() !== placeholders(tables.en.get(key) ?? '').join())
      .map(([key, text]) => ({ key, fr: text, en: tables.en.get(key) }));
    expect(mismatches).toEqual([]);
  });

  it('give every counted text a singular and a plural form, both showing the count, and nothing else under its name', () => {
    for (const table of [tables.fr, tables.en]) {
      const forms = [...table.keys()].filter((k) => /_(zero|one|two|few|many|other)$/.test(k));
      for (const key of forms) {
        // French "many" (exact millions) is read as the plural; "_zero" is an optional wording for none.
        expect(key, 'only "_zero", "_one" and "_other" forms are used').toMatch(/_(zero|one|other)$/);
        const base = key.replace(/_(zero|one|other)$/, '');
        expect(table.has(`${base}_one`) && table.has(`${base}_other`), `${base}: singular and plural`).toBe(true);
        expect(table.has(base), `${base}: a bare text beside its counted forms`).toBe(false);
        if (!key.endsWith('_zero')) expect(placeholders(table.get(key)!), key).toContain('count');
      }
    }
  });

  it('write no counted noun as "(s)"', () => {
    expect([...tables.fr, ...tables.en].filter(([, text]) => /(?<!http)\(s\)/.test(text))).toEqual([]);
  });

  it('leave the default-only keys to their callers', () => {
    expect([...DEFAULT_ONLY_KEYS].filter((k) => tables.fr.has(k) || tables.en.has(k))).toEqual([]);
  });
});

// ---------------------------------------------------------------------------
// Every key written in the UI sources must resolve.

const NAMESPACES = Object.keys(fr);
const keyPattern = new RegExp(`^(?:${NAMESPACES.join('|')})\\.[A-Za-z_][\\w]*(?:\\.[A-Za-z_][\\w]*)*$`);

interface KeyReferences {
  /** Literal keys such as 'setup.testSuccess'. */
  literal: string[];
  /** Static heads of computed keys such as `rentalStatus.${status}` → 'rentalStatus'. */
  computed: string[];
}

/** Finds every quoted text in a source that has the shape of a key, including the heads of template literals. */
function collectKeyReferences(source: string): KeyReferences {
  const literal: string[] = [];
  const computed: string[] = [];
  for (const m of source.matchAll(/(['"])((?:\\.|(?!\1)[^\\\n])*)\1|`((?:\\.|[^\\`])*)`/g)) {
    if (m[3] !== undefined) {
      const head = m[3].split('${')[0];
      if (m[3].includes('${')) {
        const match = /^([A-Za-z_][\w]*(?:\.[A-Za-z_][\w]*)*)\.$/.exec(head);
        if (match && NAMESPACES.includes(match[1].split('.')[0])) computed.push(match[1]);
      } else if (keyPattern.test(head)) literal.push(head);
    } else if (keyPattern.test(m[2])) literal.push(m[2]);
  }
  return { literal, computed };
}

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return entry.name === 'node_modules' || entry.name.startsWith('.') ? [] : sourceFiles(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) && !entry.name.endsWith('.d.ts')
      ? [path]
      : [];
  });
}

describe('keys used by the UI sources', () => {
  it('are recognised in code, whatever the quoting', () => {
    const refs = collectKeyReferences(
      [
        `t('setup.testSuccess'); t("connection.pending", { count });`,
        'const k = `checkoutFlow.offlineQueued`; t(`rentalStatus.${status}`, status);',
        `t('setup.provisioning.invalid', { reason }); import x from './locales/fr.json'; const u = 'user.name';`,
      ].join('\n'),
    );
    expect(refs).toEqual({
      literal: ['setup.testSuccess', 'connection.pending', 'checkoutFlow.offlineQueued', 'setup.provisioning.invalid'],
      computed: ['rentalStatus'],
    });
  });

  it('all exist in the tables (or are known default-only keys)', () => {
    const root = join(import.meta.dirname, '..', '..');
    const missing: string[] = [];
    for (const file of sourceFiles(root)) {
      const refs = collectKeyReferences(readFileSync(file, 'utf8'));
      const where = relative(root, file);
      for (const key of refs.literal) {
        if (!tables.fr.has(key) && !tables.fr.has(`${key}_other`) && !DEFAULT_ONLY_KEYS.has(key)) {
          missing.push(`${where}: ${key}`);
        }
      }
      for (const head of refs.computed) {
        if (![...tables.fr.keys()].some((k) => k.startsWith(`${head}.`))) missing.push(`${where}: ${head}.*`);
      }
    }
    expect(missing).toEqual([]);
  });
});

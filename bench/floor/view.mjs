// The bare web view (view.c) the floor benchmarks and the start-up benchmark run beside the kiosk.
import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = dirname(fileURLToPath(import.meta.url));

/** What the kiosk sets for itself before its view starts: GTK's own OpenGL off, no FTL tier. */
export const KIOSK_VIEW_ENV = { GDK_GL: 'disable', JSC_useFTLJIT: 'false' };

/**
 * Builds view.c against the pkg-config `module` into `dir`; null when that module's development
 * files are not installed.
 */
export function compileView(dir, module = 'webkit2gtk-4.1', defines = []) {
  let flags;
  try {
    flags = execFileSync('pkg-config', ['--cflags', '--libs', module], { encoding: 'utf8' }).trim().split(/\s+/);
  } catch {
    return null;
  }
  const out = join(dir, `view-${module}`);
  execFileSync('cc', ['-O2', ...defines, join(HERE, 'view.c'), '-o', out, ...flags], { stdio: 'inherit' });
  return out;
}

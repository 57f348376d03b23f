// The UI's label modules bundled into one script for the real window: run in the page, it sets
// `window.KelvoraLabels` with the named exports, so tests and benchmarks drive the real rendering
// and printing code without a screen of their own.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { ROOT } from './kiosk.mjs';

const UI = join(ROOT, 'ui');

/** `exports`: export name → module path under ui/. Builds in `dir`; returns the page script. */
export async function bundleLabelModules(dir, exports) {
  const entry = join(dir, 'entry.ts');
  writeFileSync(
    entry,
    Object.entries(exports)
      .map(([name, module]) => `export { ${name} } from ${JSON.stringify(join(UI, module))};`)
      .join('\n'),
  );
  const { build } = await import(pathToFileURL(join(UI, 'node_modules/vite/dist/node/index.js')).href);
  await build({
    configFile: false,
    root: UI,
    logLevel: 'warn',
    build: {
      outDir: join(dir, 'dist'),
      emptyOutDir: true,
      lib: { entry, formats: ['iife'], name: 'KelvoraLabels', fileName: () => 'labels.js' },
    },
  });
  return `${readFileSync(join(dir, 'dist/labels.js'), 'utf8')};window.KelvoraLabels = KelvoraLabels;return true;`;
}

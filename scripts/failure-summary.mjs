// Prints a short account of the failures in one suite's log, for the end of a test run: a CI page
// often shows only the last lines of a long run, and a failure should be readable there.
// Usage: node scripts/failure-summary.mjs LOG
import { readFileSync } from 'node:fs';

const lines = readFileSync(process.argv[2], 'utf8').split('\n');
const out = [];

// node's test runner, as test.sh runs it: "✖ failing tests:", then per failure
// "test at FILE:L:C", "✖ NAME (ms)", and the error indented below it.
const start = lines.findIndex((l) => l.startsWith('✖ failing tests:'));
if (start >= 0) {
  let message = 0;
  let frameShown = false;
  for (const line of lines.slice(start + 1)) {
    if (line.startsWith('test at ') || line.startsWith('✖ ')) {
      out.push(line);
      message = 0;
      frameShown = false;
      continue;
    }
    const text = line.trim();
    if (!text) continue;
    if (text.startsWith('at ')) {
      message = 4; // the message ends where the stack begins
      // The first frame inside the project's tests names the failing line.
      if (!frameShown && /\/tests\/|browser-tests\//.test(text) && !text.includes('node_modules')) {
        out.push(`    ${text}`);
        frameShown = true;
      }
      continue;
    }
    if (message < 4) {
      out.push(`    ${text.slice(0, 300)}`);
      message += 1;
    }
  }
}

// ctest's list of failed tests and vitest's failed files and tests.
const ctest = lines.findIndex((l) => l.startsWith('The following tests FAILED:'));
if (ctest >= 0) out.push(...lines.slice(ctest, ctest + 20).filter((l) => l.trim()));
for (const line of lines) if (/^\s*(FAIL|×)\s/.test(line)) out.push(line);

if (out.length === 0) out.push(...lines.filter((l) => l.trim()).slice(-15));
console.log(out.slice(0, 80).join('\n'));

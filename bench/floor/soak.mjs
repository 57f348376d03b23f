// The soak's floor: what the engine keeps at the soak's pace whatever the page does, against which
// the kiosk's own growth per cycle is read. A bare web view drawn as the kiosk draws (view.c,
// WebKitGTK 4.1, in the environment the kiosk gives itself) shows a page with one search field
// and a list of the last fifteen codes, and every cycle the scanner (xdotool) types what one cycle
// of the kiosk's soak types: two volunteer labels into the field, which lets each label's first
// character in and holds the rest back as the kiosk's renter field does, and two item labels with
// no field focused. The field is emptied by script after each label, as the kiosk does. Every
// SAMPLE seconds the anonymous memory of the view's processes is read; the slope per cycle is taken
// over the last three quarters of the work, then the view is left idle.
//
//   FLOOR_SOAK_SECONDS=1800 FLOOR_SOAK_IDLE_SECONDS=300 \
//     xvfb-run -a -s '-screen 0 1400x900x24' dbus-run-session -- node bench/floor/soak.mjs
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { slope } from '../lib/stats.mjs';
import { focusWindow, treePss, typeScan } from '../startup/contenders.mjs';
import { compileView, KIOSK_VIEW_ENV } from './view.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const SECONDS = Number(process.env.FLOOR_SOAK_SECONDS || 1800);
const IDLE_SECONDS = Number(process.env.FLOOR_SOAK_IDLE_SECONDS ?? 300);
const SAMPLE_SECONDS = 30;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The soak's codes: a volunteer's label and two item labels, as printed by the kiosk.
const VOLUNTEER = 'QXV:1:c:30000000-0000-4000-8000-000000000006';
const ITEMS = ['QXV:1:i:10000000-0000-4000-8000-000000000101', 'QXV:1:i:10000000-0000-4000-8000-000000000103'];

const PAGE = `<!doctype html><meta charset="utf-8"><title>floor soak</title>
<style>body{font:18px sans-serif;margin:24px} input{font-size:18px;width:640px;height:44px}</style>
<input id="field" autofocus placeholder="Rechercher un bénévole"><ul id="log"></ul>
<script>
const field = document.getElementById('field');
const log = document.getElementById('log');
let last = -Infinity, items = 0, codes = 0, volunteers = 0;
function note(text) {
  const li = document.createElement('li');
  li.textContent = ++codes + ' ' + text;
  log.prepend(li);
  while (log.children.length > 15) log.lastChild.remove();
}
// The renter field: a burst's first character goes in as typed, the rest are held back; Enter
// hands the code on and the field is emptied by script. After the checkout's volunteer the two
// items are scanned with no field focused; the return's volunteer leaves the field focused.
field.addEventListener('keydown', (e) => {
  if (e.key === 'Enter') {
    e.preventDefault();
    note('volunteer ' + field.value);
    field.value = '';
    if (++volunteers % 2 === 1) field.blur();
    last = -Infinity;
    return;
  }
  if (e.key.length !== 1) return;
  if (e.timeStamp - last < 60) e.preventDefault();
  last = e.timeStamp;
});
window.addEventListener('keydown', (e) => {
  if (e.key !== 'Enter' || e.target === field) return;
  note('item');
  if (++items % 2 === 0) field.focus();
});
</script>`;

/** Least-squares growth of `mb` per cycle, in KB. */
function kbPerCycle(points) {
  const perCycle = slope(points.map((p) => ({ x: p.cycles, y: p.mb })));
  return perCycle === null ? null : Math.round(perCycle * 1024 * 100) / 100;
}

const work = mkdtempSync(join(tmpdir(), 'kelvora-floor-soak-'));
const server = createServer((req, res) => {
  res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
  res.end(PAGE);
});
await new Promise((done) => server.listen(0, '127.0.0.1', done));
const url = `http://127.0.0.1:${server.address().port}/`;
const program = compileView(work);
// As the kiosk starts its view.
const view = spawn(program, [], { stdio: 'ignore', env: { ...process.env, FLOOR_URL: url, ...KIOSK_VIEW_ENV } });
const samples = [];
const out = resolve(HERE, process.env.BENCH_OUT || 'soak-results.json');
const save = (finished) =>
  writeFileSync(out, `${JSON.stringify({ seconds: SECONDS, idleSeconds: IDLE_SECONDS, url, finished, samples, ...summary() }, null, 1)}\n`);
function summary() {
  const working = samples.filter((s) => s.phase === 'working');
  if (working.length < 2) return {};
  const end = working[working.length - 1].t;
  const last3 = working.filter((s) => s.t >= end / 4);
  return {
    cycles: working[working.length - 1].cycles,
    kbPerCycle: Object.fromEntries(
      Object.keys(last3[0].anonMbByName).map((name) => [
        name,
        kbPerCycle(last3.map((s) => ({ cycles: s.cycles, mb: s.anonMbByName[name] ?? 0 }))),
      ]),
    ),
  };
}

let cycles = 0;
let phase = 'working';
const start = Date.now();
const sample = () => {
  const { mb, anonMb, anonByName } = treePss(view.pid);
  samples.push({ t: Math.round((Date.now() - start) / 1000), phase, cycles, pssMb: mb, anonMb, anonMbByName: anonByName });
  const s = samples[samples.length - 1];
  console.log(`t=${s.t}s ${phase} cycles ${cycles} anon ${JSON.stringify(anonByName)}`);
  save(false);
};
try {
  focusWindow('bench-floor');
  await sleep(3000);
  sample();
  const timer = setInterval(sample, SAMPLE_SECONDS * 1000);
  while (Date.now() - start < SECONDS * 1000) {
    // One cycle of the soak: the volunteer for the checkout, its two items, the volunteer again
    // for the return (the soak's clicks and the server's answers are left out).
    for (const code of [VOLUNTEER, ...ITEMS, VOLUNTEER]) {
      typeScan(code);
      await sleep(100);
    }
    cycles += 1;
  }
  phase = 'idle';
  sample();
  await sleep(IDLE_SECONDS * 1000);
  clearInterval(timer);
  sample();
  save(true);
  console.log(JSON.stringify(summary()));
} finally {
  view.kill();
  server.close();
  rmSync(work, { recursive: true, force: true });
}

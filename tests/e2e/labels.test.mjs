// Label printing through the real window: the label modules render a PNG label on the web
// view's canvas and send it over the bridge to a private CUPS scheduler, whose stopped queues
// keep every job with the copies and media it was given.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchKiosk, makeProfile } from './lib/kiosk.mjs';
import { bundleLabelModules } from './lib/labelModules.mjs';
import { startHostService } from './lib/services.mjs';

const UUID = '3f2504e0-4f89-41d3-9a0c-0305e82c3301';

/** How many jobs a queue holds and their copies and media, read over IPP from the private scheduler. */
function queueJobs(cupsServer, queue, dir) {
  const testFile = join(dir, 'get-jobs.test');
  writeFileSync(
    testFile,
    `{
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword requested-attributes job-id,copies,media
  ATTR keyword which-jobs not-completed
}
`,
  );
  const uri = `ipp://${encodeURIComponent(cupsServer)}/printers/${queue}`;
  const out = execFileSync('ipptool', ['-tv', uri, testFile], { encoding: 'utf8' });
  // Attributes come in no fixed order within a job, so they are gathered per name.
  const seen = { 'job-id': [], copies: [], media: [] };
  for (const line of out.split('\n')) {
    const m = /^\s*(job-id|copies|media) \(\w+\) = (.*)$/.exec(line);
    if (m) seen[m[1]].push(m[1] === 'media' ? m[2] : Number(m[2]));
  }
  return { jobs: seen['job-id'].length, copies: seen.copies, media: seen.media };
}

let profile;
let cups;
let kiosk;
let work;
let script;

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'kelvora-e2e-labels-'));
  script = await bundleLabelModules(work, {
    printLabelSilent: 'labels/rendering/printing.ts',
    makeQrDataUrl: 'labels/rendering/qrImage.ts',
  });
  profile = makeProfile('labels');
  cups = await startHostService('with_cups.sh', [], 'CUPS_SERVER');
  kiosk = await launchKiosk(profile, { env: { CUPS_SERVER: cups.value } });
  assert.equal(await kiosk.session.execute(script), true);
});

after(async () => {
  await kiosk?.close();
  await cups?.stop();
  profile?.remove();
  if (work) rmSync(work, { recursive: true, force: true });
});

/** Renders and prints one label directly from the page; reports null or the failure's text. */
function printSilently(label) {
  return kiosk.session.executeAsync(
    `const [label, uuid, done] = arguments;
     const { makeQrDataUrl, printLabelSilent } = window.KelvoraLabels;
     makeQrDataUrl('QXV:1:i:' + uuid)
       .then((qrDataUrl) => printLabelSilent({ ...label, qrDataUrl }))
       .then(() => done(null), (error) => done(String(error?.message ?? error)));`,
    label,
    UUID,
  );
}

test('a PNG label reaches the printer with the copies and media asked', async () => {
  const failure = await printSilently({
    name: 'Perceuse Bosch',
    code: 'PERC-004',
    widthMm: 90,
    heightMm: 29,
    labelType: 'item',
    printerName: 'TestQL',
    copies: 3,
  });
  assert.equal(failure, null);
  assert.deepEqual(queueJobs(cups.value, 'TestQL', work), { jobs: 1, copies: [3], media: ['29x90mm'] });
});

test('a print the scheduler refuses fails with the print tool\'s text', async () => {
  const failure = await printSilently({
    name: 'Talkie',
    code: '',
    widthMm: 62,
    heightMm: 100,
    labelType: 'variant',
    printerName: 'NoSuchQueue',
    copies: 1,
  });
  assert.match(failure, /^Print failed \(\d+\): .*does not exist/s);
});

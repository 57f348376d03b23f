// The real kiosk window: page, bridge, navigation lock, persistent profile, link rule.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchKiosk, makeProfile, saveScreenshot } from './lib/kiosk.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A loopback server that records every request it receives. */
async function recordingServer() {
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(req.url);
    res.setHeader('Content-Type', req.url.endsWith('.js') ? 'text/javascript' : 'text/html');
    res.end(req.url.endsWith('.js') ? 'window.__foreign = true;' : '<p>foreign</p>');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { requests, origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

describe('kiosk window', () => {
  let profile;
  let kiosk;
  let foreign;

  before(async () => {
    profile = makeProfile('shell');
    foreign = await recordingServer();
    kiosk = await launchKiosk(profile);
  });
  after(async () => {
    await kiosk?.close();
    foreign?.close();
    profile?.remove();
  });

  test('opens the embedded page at 1280 x 800', async () => {
    const s = kiosk.session;
    saveScreenshot('shell-start.png');
    const page = await s.execute(
      'return { title: document.title, w: innerWidth, h: innerHeight, origin: location.origin, href: location.href }',
    );
    assert.equal(page.title, 'Kelvora Kiosk');
    assert.deepEqual([page.w, page.h], [1280, 800]);
    assert.equal(page.href, 'kelvora://localhost/' + page.href.slice('kelvora://localhost/'.length));
  });

  test('the bridge answers every request exactly as the shell sent it', async () => {
    const s = kiosk.session;
    assert.deepEqual(await s.invoke('x', {}), { ok: false, error: 'Command x not found', type: 'string' });
    const badCopies = await s.invoke('print_label_silent', {
      labelPngBase64: '',
      widthMm: 90,
      heightMm: 29,
      printerName: 'QL',
      copies: 1.5,
    });
    assert.equal(
      badCopies.error,
      'invalid args `copies` for command `print_label_silent`: invalid type: floating point `1.5`, expected u32',
    );
    // Malformed requests still get one answer each.
    const malformed = await s.executeAsync(`const done = arguments[0];
      Promise.allSettled([window.kelvora.invoke(undefined), window.kelvora.invoke('secret_get', 5),
                          window.kelvora.invoke('secret_get', [1])])
        .then((r) => done(r.map((x) => x.status + ':' + (x.reason ?? x.value))));`);
    assert.deepEqual(malformed, [
      'rejected:invalid request: the command name must be a string',
      'rejected:invalid request: the arguments of secret_get must be an object',
      'rejected:invalid request: the arguments of secret_get must be an object',
    ]);
    // 200 concurrent calls: each one answered, in any order.
    const many = await s.executeAsync(`const done = arguments[0];
      Promise.allSettled(Array.from({ length: 200 }, (_, i) => window.kelvora.invoke('n' + i, {})))
        .then((r) => done(r.every((x, i) => x.reason === 'Command n' + i + ' not found')));`);
    assert.equal(many, true);
  });

  test('the bridge cannot be replaced and its native end is out of page reach', async () => {
    const probe = await kiosk.session.execute(`
      const before = window.kelvora.invoke;
      try { window.kelvora = null; } catch {}
      try { window.kelvora.invoke = null; } catch {}
      try { delete window.kelvora; } catch {}
      return { same: window.kelvora.invoke === before, frozen: Object.isFrozen(window.kelvora),
               handler: typeof window.webkit?.messageHandlers?.kelvora };`);
    assert.deepEqual(probe, { same: true, frozen: true, handler: 'undefined' });
  });

  test('a script from another origin is refused; inline script and data: images are allowed', async () => {
    const s = kiosk.session;
    const result = await s.executeAsync(
      `const [src, done] = arguments;
       const violations = [];
       document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
       const script = document.createElement('script');
       script.src = src;
       document.head.appendChild(script);
       const img = new Image();
       img.onload = () => setTimeout(() => done({ violations, foreign: window.__foreign === true, img: true }), 300);
       img.onerror = () => setTimeout(() => done({ violations, foreign: window.__foreign === true, img: false }), 300);
       img.src = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';`,
      `${foreign.origin}/evil.js`,
    );
    assert.equal(result.foreign, false);
    assert.ok(result.violations.some((d) => d.startsWith('script-src')), JSON.stringify(result));
    assert.equal(result.img, true);
    assert.equal(foreign.requests.includes('/evil.js'), false);
  });

  test('foreign frames and pages never load, so they can reach nothing', async () => {
    const s = kiosk.session;
    const frames = await s.executeAsync(
      `const [origin, done] = arguments;
       const foreignFrame = document.createElement('iframe');
       foreignFrame.src = origin + '/frame.html';
       const ownFrame = document.createElement('iframe');
       ownFrame.src = 'kelvora://localhost/frame-probe';
       document.body.append(foreignFrame, ownFrame);
       setTimeout(() => {
         let foreignHref;
         try { foreignHref = foreignFrame.contentWindow.location.href; } catch (e) { foreignHref = 'cross-origin'; }
         done({ foreignHref, foreignBridge: typeof foreignFrame.contentWindow.kelvora,
                ownBridge: typeof ownFrame.contentWindow.kelvora,
                popup: window.open(origin + '/popup.html') === null });
       }, 1500);`,
      foreign.origin,
    );
    assert.equal(frames.foreignHref, 'about:blank');
    assert.equal(frames.foreignBridge, 'undefined');
    // Even a frame of the embedded origin gets no bridge: only the top frame does.
    assert.equal(frames.ownBridge, 'undefined');
    assert.equal(frames.popup, true);

    await s.execute('location.href = arguments[0];', `${foreign.origin}/top.html`);
    await sleep(1500);
    assert.match(await s.url(), /^kelvora:\/\/localhost\//);
    assert.equal(await s.execute('return typeof window.kelvora.invoke'), 'function');
    const handles = await s.cmd('GET', '/window/handles');
    assert.equal(handles.length, 1);
    assert.deepEqual(foreign.requests.filter((r) => r !== '/evil.js'), []);
  });

  test('links meant for another window go to the system opener, other schemes do not', async () => {
    const log = join(profile.root, 'opened.txt');
    profile.fakeTool('xdg-open', `#!/bin/sh\nprintf '%s\\n' "$@" >> '${log}'\n`);
    const s = kiosk.session;
    await s.execute(`
      for (const [id, href, target] of arguments[0]) {
        const a = document.createElement('a');
        a.id = id; a.href = href; if (target) a.target = target; a.textContent = id;
        document.body.appendChild(a);
      }`, [
      ['ext', 'https://example.org/help?x=1&y=2', '_blank'],
      ['mail', 'mailto:counter@example.org', '_blank'],
      ['file', 'file:///etc/passwd', '_blank'],
    ]);
    for (const id of ['ext', 'mail', 'file']) {
      const el = await s.cmd('POST', '/element', { using: 'css selector', value: `#${id}` });
      await s.cmd('POST', `/element/${Object.values(el)[0]}/click`, {});
    }
    await sleep(1500);
    const opened = existsSync(log) ? readFileSync(log, 'utf8').trim().split('\n') : [];
    assert.deepEqual(opened.sort(), ['https://example.org/help?x=1&y=2', 'mailto:counter@example.org']);
    assert.match(await s.url(), /^kelvora:\/\/localhost\//);
  });
});

test('local storage written in one run is read in the next', async () => {
  const profile = makeProfile('persist');
  try {
    const token = `probe-${Date.now()}`;
    const first = await launchKiosk(profile);
    await first.session.execute('localStorage.setItem("e2e-probe", arguments[0]);', token);
    await first.close();
    const second = await launchKiosk(profile);
    try {
      assert.equal(await second.session.execute('return localStorage.getItem("e2e-probe");'), token);
    } finally {
      await second.close();
    }
  } finally {
    profile.remove();
  }
});

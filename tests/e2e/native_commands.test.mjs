// Native commands through the real window: credentials in a real keyring and printers of a
// private CUPS scheduler, both reached over the page's bridge.
import assert from 'node:assert/strict';
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchKiosk, makeProfile } from './lib/kiosk.mjs';
import { startHostService } from './lib/services.mjs';

describe('native commands in the real window', () => {
  let profile;
  let cups;
  let keyring;
  let kiosk;

  before(async () => {
    profile = makeProfile('commands');
    cups = await startHostService('with_cups.sh', [], 'CUPS_SERVER');
    keyring = await startHostService('with_secret_service.sh', ['keyring'], 'DBUS_SESSION_BUS_ADDRESS');
    kiosk = await launchKiosk(profile, {
      env: { CUPS_SERVER: cups.value, DBUS_SESSION_BUS_ADDRESS: keyring.value },
    });
  });
  after(async () => {
    await kiosk?.close();
    await keyring?.stop();
    await cups?.stop();
    profile?.remove();
  });

  test('list_printers names the scheduler\'s queues', async () => {
    const answer = await kiosk.session.invoke('list_printers', {});
    assert.equal(answer.ok, true, JSON.stringify(answer));
    assert.deepEqual([...answer.value].sort(), ['Backup', 'TestQL']);
  });

  test('secrets are stored, read back and deleted', async () => {
    const s = kiosk.session;
    assert.deepEqual(await s.invoke('secret_get', { key: 'api_token' }), { ok: true, value: null });
    assert.deepEqual(await s.invoke('secret_set', { key: 'api_token', value: 'kv_live_é€' }), { ok: true, value: null });
    assert.deepEqual(await s.invoke('secret_get', { key: 'api_token' }), { ok: true, value: 'kv_live_é€' });
    assert.deepEqual(await s.invoke('secret_delete', { key: 'api_token' }), { ok: true, value: null });
    assert.deepEqual(await s.invoke('secret_get', { key: 'api_token' }), { ok: true, value: null });
    assert.deepEqual(await s.invoke('secret_delete', { key: 'never_stored' }), { ok: true, value: null });
    assert.deepEqual(await s.invoke('secret_set', { key: 'pin' }), {
      ok: false,
      error: 'command secret_set missing required key value',
      type: 'string',
    });
  });

  test('a printing system that does not answer leaves the window and the other commands live', async () => {
    const s = kiosk.session;
    // lpstat as it behaves against a printer server that takes the connection and never answers:
    // it waits, here until the test lets it go on.
    const hold = join(profile.tmp, 'lpstat.hold');
    writeFileSync(hold, '');
    const fake = profile.fakeTool('lpstat', `#!/bin/sh\nwhile [ -e '${hold}' ]; do sleep 0.05; done\nexec /usr/bin/lpstat "$@"\n`);
    try {
      await s.execute(`window.__printers = 'waiting';
        window.kelvora.invoke('list_printers', {}).then((v) => (window.__printers = v), (e) => (window.__printers = 'failed: ' + e));`);
      // While lpstat waits, the window runs scripts and the vault answers the page.
      assert.deepEqual(await s.invoke('secret_get', { key: 'api_token' }), { ok: true, value: null });
      assert.equal(await s.execute('return window.__printers'), 'waiting');
    } finally {
      rmSync(hold, { force: true });
    }
    // Once the printing system answers, so does the command.
    const printers = await s.waitFor('return window.__printers !== "waiting" && window.__printers');
    rmSync(fake);
    assert.deepEqual([...printers].sort(), ['Backup', 'TestQL']);
  });
});

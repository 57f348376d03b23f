// Boot, routing, theme, render error screen and language of the built UI in Chromium.
import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { buildUi, configuredKiosk, kioskHarness } from './lib/harness.mjs';

const kiosk = kioskHarness();
before(() => kiosk.start());
after(() => kiosk.close());

const pathOf = (page) => new URL(page.url()).pathname;
const nav = (page) => page.getByRole('navigation');

function assertCleanBoot(page) {
  assert.deepEqual(page.pageErrors, []);
  assert.equal(page.consoleLines.filter((line) => line.startsWith('[ErrorBoundary]')).length, 0);
}

describe('routing', () => {
  for (const start of ['/cockpit', '/']) {
    test(`an unconfigured kiosk started at ${start} lands on the setup screen without the bar`, async () => {
      const page = await kiosk.open(start);
      await page.waitForURL((url) => url.pathname === '/setup');
      await page.locator('#root main').waitFor(); // the layout is drawn, with the setup screen in it
      assert.equal(await nav(page).count(), 0);
      assertCleanBoot(page);
    });
  }

  test('a configured kiosk started at / is forwarded to the cockpit', async () => {
    const page = await kiosk.open('/', configuredKiosk());
    await page.waitForURL((url) => url.pathname === '/cockpit');
    const cockpitLink = nav(page).getByRole('link', { name: 'Cockpit', exact: true });
    await cockpitLink.waitFor();
    // The URL changes before the screen has been drawn for it: wait for the entry to be marked.
    await nav(page).locator('a.border-primary', { hasText: 'Cockpit' }).waitFor();
    assert.match((await cockpitLink.getAttribute('class')) ?? '', /border-primary/);
    await nav(page).getByRole('link', { name: 'Retour groupé' }).click();
    await page.waitForURL((url) => url.pathname === '/bulk-return');
    assertCleanBoot(page);
  });

  test('the guard also runs on later navigations', async () => {
    const page = await kiosk.open('/cockpit', configuredKiosk());
    await nav(page).waitFor();
    await page.evaluate(() => window.__kelvoraTest.config.getState().clearConfig());
    await nav(page).getByRole('link', { name: 'Retour groupé' }).click();
    await page.waitForURL((url) => url.pathname === '/setup');
  });
});

describe('theme', () => {
  const darkClass = (page) => page.evaluate(() => document.documentElement.classList.contains('dark'));
  const pageBackground = (page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);

  test('"dark" darkens the whole page', async () => {
    const page = await kiosk.open('/cockpit', configuredKiosk({ theme: 'dark' }));
    await nav(page).waitFor();
    assert.equal(await darkClass(page), true);
    // hsl(222.2 84% 4.9%)
    assert.equal(await pageBackground(page), 'rgb(2, 8, 23)');
  });

  test('"system" follows the colour-scheme preference while the page is open', async () => {
    const page = await kiosk.open('/cockpit', configuredKiosk({ theme: 'system' }));
    await nav(page).waitFor();
    assert.equal(await darkClass(page), false);
    assert.equal(await pageBackground(page), 'rgb(255, 255, 255)');
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
    await page.emulateMedia({ colorScheme: 'light' });
    await page.waitForFunction(() => !document.documentElement.classList.contains('dark'));
  });
});

test('a rendering failure replaces the page with the render error screen', async () => {
  const page = await kiosk.open('/__render-fault', configuredKiosk());
  await page.getByRole('heading', { name: 'Erreur de rendu' }).waitFor();
  assert.equal(await page.getByText('Render fault requested by the browser test suite', { exact: true }).count(), 1);
  assert.equal(await nav(page).count(), 0);
  // The error, then the chain of components it failed in (the layout's <main> among them).
  assert.ok(page.consoleLines.some((line) => line.startsWith('[ErrorBoundary] Error: Render fault') && line.includes('at main')));
});

test('script failures outside rendering show in the red strip as plain text', async () => {
  const page = await kiosk.open('/cockpit', configuredKiosk());
  await nav(page).waitFor();
  await page.evaluate(() => {
    setTimeout(() => {
      throw new Error('<b>boom</b>');
    });
    void Promise.reject('no stack here');
  });
  const strip = page.locator('#kelvora-error-strip');
  await strip.getByText('UNHANDLED REJECTION: no stack here', { exact: true }).waitFor();
  await strip.getByText(/^ERROR: .*<b>boom<\/b> at .*:\d+:\d+$/).waitFor();
  assert.equal(await strip.locator('b').count(), 0);
  const look = await strip.evaluate((el) => {
    const style = getComputedStyle(el);
    return [style.position, style.bottom, style.backgroundColor, style.color, style.fontSize];
  });
  assert.deepEqual(look, ['fixed', '0px', 'rgb(187, 0, 0)', 'rgb(255, 255, 255)', '13px']);
});

test('switching the language changes the texts at once and survives a reload', async () => {
  const page = await kiosk.open('/cockpit', configuredKiosk());
  await nav(page).getByRole('link', { name: 'Retour groupé' }).waitFor();
  await page.evaluate(() => window.__kelvoraTest.settings.getState().setLanguage('en'));
  await nav(page).getByRole('link', { name: 'Bulk return' }).waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
  await page.reload();
  await nav(page).getByRole('link', { name: 'Bulk return' }).waitFor();
  assertCleanBoot(page);
});

test('a production build carries none of the test hooks', async () => {
  const dir = await buildUi('production');
  const assets = path.join(dir, 'assets');
  const scripts = (await readdir(assets)).filter((name) => name.endsWith('.js'));
  assert.ok(scripts.length > 0);
  for (const name of scripts) {
    const text = await readFile(path.join(assets, name), 'utf8');
    assert.ok(!text.includes('__kelvoraTest') && !text.includes('__render-fault'), `${name} holds a test hook`);
  }
});

// Setup screen and PIN gate of the built UI in Chromium (browser mode, built-in mock server).
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { configuredKiosk, kioskHarness } from './lib/harness.mjs';

const kiosk = kioskHarness();
before(() => kiosk.start());
after(() => kiosk.close());

const pathOf = (page) => new URL(page.url()).pathname;
const config = (page) =>
  page.evaluate(() => {
    const { apiBaseUrl, apiToken, pin, isConfigured } = window.__kelvoraTest.config.getState();
    return { apiBaseUrl, apiToken, pin, isConfigured };
  });

/** The setup screen of a kiosk that was never configured. */
async function openSetup() {
  const page = await kiosk.open('/setup');
  await page.getByRole('heading', { name: 'Configuration du kiosque' }).waitFor();
  return page;
}

const field = (page, label) => page.getByLabel(label, { exact: true });
const saveButton = (page) => page.getByRole('button', { name: 'Enregistrer et lancer' });
const testButton = (page) => page.getByRole('button', { name: 'Tester la connexion' });

describe('quick setup', () => {
  test('a pasted payload, once confirmed, fills the form and configures the kiosk', async () => {
    const page = await openSetup();
    const payload = { version: 1, apiBaseUrl: 'https://inventory.example/api/v1', apiToken: 'tok-0123456789-abcdefghij', pin: '2580', theme: 'dark' };
    const text = `QXV-CFG:1:${Buffer.from(JSON.stringify(payload)).toString('base64url')}`;
    await page.getByPlaceholder('QXV-CFG:1:… ou JSON brut').fill(text);
    await page.getByRole('button', { name: 'Appliquer la configuration' }).click();

    const dialog = page.getByRole('dialog', { name: 'Appliquer cette configuration ?' });
    assert.deepEqual(await dialog.getByRole('listitem').allTextContents(), [
      'URL : https://inventory.example/api/v1',
      'Jeton : tok-…ghij (25 caractères)',
      'PIN défini',
    ]);
    await dialog.getByRole('button', { name: 'Appliquer', exact: true }).click();
    await page.getByText('Configuration appliquée — vous pouvez enregistrer.').waitFor();

    assert.deepEqual(await config(page), { apiBaseUrl: payload.apiBaseUrl, apiToken: payload.apiToken, pin: '2580', isConfigured: true });
    assert.equal(await field(page, "URL de l'API").inputValue(), payload.apiBaseUrl);
    // The payload's token is stored by then: the field only says so, it never holds the token.
    assert.equal(await field(page, "Jeton d'API (Bearer Token)").inputValue(), '');
    assert.equal(
      await field(page, "Jeton d'API (Bearer Token)").getAttribute('placeholder'),
      'Jeton enregistré — tapez-en un nouveau pour le remplacer',
    );
    assert.equal(await field(page, 'Code PIN (optionnel)').inputValue(), '2580');
    assert.equal(await page.getByRole('button', { name: 'Sombre' }).getAttribute('aria-pressed'), 'true');
    assert.equal(await page.getByPlaceholder('QXV-CFG:1:… ou JSON brut').inputValue(), '');
  });

  test('an invalid payload is refused with its reason and changes nothing', async () => {
    const page = await openSetup();
    await page.getByPlaceholder('QXV-CFG:1:… ou JSON brut').fill('{"version": 1, "apiBaseUrl": "ftp://x", "apiToken": "t"}');
    await page.getByRole('button', { name: 'Appliquer la configuration' }).click();
    await page.getByText('Configuration invalide : `apiBaseUrl` doit être une URL http(s)', { exact: true }).waitFor();
    assert.equal(await page.getByRole('dialog').count(), 0);
    assert.equal((await config(page)).isConfigured, false);
  });
});

test('a scanned configuration code opens the confirmation; a renter label does nothing', async () => {
  const page = await openSetup();
  const scan = async (code) => {
    await page.keyboard.type(code, { delay: 5 });
    await page.keyboard.press('Enter');
  };
  await scan('QXV:1:c:30000000-0000-4000-8000-000000000004');
  const code = `QXV-CFG:1:${Buffer.from(JSON.stringify({ v: 1, t: 'abc123' })).toString('base64url')}`;
  await scan(code);
  const dialog = page.getByRole('dialog', { name: 'Appliquer cette configuration ?' });
  await dialog.getByText('Jeton : ••••', { exact: true }).waitFor();
  // The renter label before it raised nothing: no toast, no dialog of its own.
  assert.equal(await page.locator('[data-sonner-toast]').count(), 0);
  assert.equal(await page.evaluate(() => window.__lastScan.count), 2);
});

describe('the form', () => {
  test('with an empty token both action buttons are disabled', async () => {
    const page = await openSetup();
    assert.equal(await field(page, "Jeton d'API (Bearer Token)").inputValue(), '');
    assert.equal(await saveButton(page).isDisabled(), true);
    assert.equal(await testButton(page).isDisabled(), true);
    await field(page, "Jeton d'API (Bearer Token)").fill('tok');
    assert.equal(await saveButton(page).isEnabled(), true);
    assert.equal(await testButton(page).isEnabled(), true);
  });

  test('the PIN field drops letters and a fifth digit', async () => {
    const page = await openSetup();
    const pin = field(page, 'Code PIN (optionnel)');
    await pin.pressSequentially('1a2b345');
    assert.equal(await pin.inputValue(), '1234');
  });

  test('label size: an emptied width is 90 at once; a width of 250 keeps the form from being saved', async () => {
    const page = await openSetup();
    const width = page.getByRole('spinbutton', { name: 'Largeur' });
    await width.fill('');
    assert.equal(await width.inputValue(), '90');
    await field(page, "Jeton d'API (Bearer Token)").fill('tok');
    await width.fill('250');
    await saveButton(page).click();
    assert.equal(await width.getAttribute('aria-invalid'), 'true');
    assert.equal(pathOf(page), '/setup');
    assert.equal((await config(page)).isConfigured, false);
    await width.fill('62');
    assert.equal(await width.getAttribute('aria-invalid'), null);
  });

  test('save and launch configures the kiosk and opens the cockpit', async () => {
    const page = await openSetup();
    await field(page, "URL de l'API").fill('mock://festival');
    await field(page, "Jeton d'API (Bearer Token)").fill('demo-token');
    await field(page, 'Code PIN (optionnel)').fill('1357');
    await saveButton(page).click();
    await page.waitForURL((url) => url.pathname === '/cockpit');
    assert.deepEqual(await config(page), { apiBaseUrl: 'mock://festival', apiToken: 'demo-token', pin: '1357', isConfigured: true });
  });
});

describe('language and the way back', () => {
  const settings = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('kelvora-kiosk-settings-storage')).state.language);

  test('English chosen and saved on the setup screen is the whole interface, also after a reload', async () => {
    const page = await kiosk.open('/setup', configuredKiosk());
    await page.getByRole('heading', { name: 'Configuration du kiosque' }).waitFor();
    await page.getByRole('button', { name: 'English' }).click();
    // Outside the shell the token of a configured kiosk lives in memory only: type one.
    await field(page, "Jeton d'API (Bearer Token)").fill('demo-token');
    await saveButton(page).click();
    await page.waitForURL((url) => url.pathname === '/cockpit');
    await page.getByRole('link', { name: 'Bulk return' }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
    assert.equal(await settings(page), 'en');
    await page.reload();
    await page.getByRole('textbox', { name: 'Search for a tool or scan a QR code…' }).waitFor();
    await page.getByRole('link', { name: 'Bulk return' }).waitFor();
  });

  test('Back leaves for the cockpit without saving; an unconfigured kiosk has no Back', async () => {
    const page = await kiosk.open('/setup', configuredKiosk());
    await page.getByRole('button', { name: 'English' }).click();
    await page.getByRole('button', { name: 'Retour', exact: true }).click();
    await page.waitForURL((url) => url.pathname === '/cockpit');
    await page.getByRole('link', { name: 'Retour groupé' }).waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('kelvora-kiosk-settings-storage')), null);

    const fresh = await openSetup();
    assert.equal(await fresh.getByRole('button', { name: 'Retour', exact: true }).count(), 0);
  });
});

describe('PIN gate', () => {
  test('the settings button asks for the PIN: a wrong one is refused, the right one opens the setup screen', async () => {
    const page = await kiosk.open('/cockpit', configuredKiosk());
    await page.getByRole('navigation').waitFor();
    // Outside the shell the PIN lives in memory only.
    await page.evaluate(() => window.__kelvoraTest.config.getState().setPin('2580'));
    await page.getByRole('button', { name: 'Accès aux paramètres' }).click();

    const dialog = page.getByRole('dialog', { name: 'Accès aux paramètres' });
    const boxes = dialog.getByRole('group').locator('input');
    assert.equal(await boxes.count(), 4);
    const keypad = async (digits) => {
      for (const digit of digits) await dialog.getByRole('button', { name: digit, exact: true }).click();
    };
    await keypad('2581');
    await dialog.getByText('Code PIN incorrect').waitFor();
    assert.deepEqual(await boxes.evaluateAll((inputs) => inputs.map((input) => input.value)), ['', '', '', '']);
    assert.equal(pathOf(page), '/cockpit');

    await keypad('2580');
    await page.waitForURL((url) => url.pathname === '/setup');
    assert.equal(await page.getByRole('dialog').count(), 0);
  });
});

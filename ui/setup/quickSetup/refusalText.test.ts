import { afterEach, expect, it } from 'vitest';
import i18n, { changeLanguage } from '../../core/i18n';
import { parseProvisioningPayload } from '../provisioning/payload';
import { refusalText } from './refusalText';

afterEach(() => changeLanguage('fr'));

const payload = (fields: object) => JSON.stringify({ version: 1, apiBaseUrl: 'https://inv.example/api/v1', apiToken: 't', ...fields });

/** The reason a refused payload is given, in the language shown. */
async function reasonFor(text: string, language: 'fr' | 'en') {
  await changeLanguage(language);
  try {
    parseProvisioningPayload(text);
  } catch (error) {
    return refusalText(error, i18n.t, i18n.language);
  }
  throw new Error('accepted');
}

it.each([
  [payload({ apiBaseUrl: 'ftp://x' }), '`apiBaseUrl` doit être une URL http(s)', '`apiBaseUrl` must be an http(s) URL'],
  [payload({ theme: 'blue' }), '`theme` doit valoir "light", "dark" ou "system"', '`theme` must be "light", "dark", or "system"'],
  [payload({ soundEnabled: 'yes' }), '`soundEnabled` doit valoir true ou false', '`soundEnabled` must be a boolean'],
  [payload({ screens: { kitchen: true } }), 'Écran inconnu « kitchen »', 'Unknown screen key "kitchen"'],
  [payload({ version: 2 }), 'Version de configuration 2 non prise en charge (attendue : 1)', 'Unsupported provisioning version 2 (expected 1)'],
  ['{"version": 1,', "Le contenu n'est pas du JSON valide", 'The content is not valid JSON'],
  ['hello', 'Le contenu doit commencer par « QXV-CFG: »', 'Expected payload to start with "QXV-CFG:"'],
  ['QXV-CFG:7:e30', 'Version de QR code 7 non prise en charge', 'Unsupported QR version 7'],
])('%s is refused in the language shown', async (text, french, english) => {
  expect(await reasonFor(text, 'fr')).toBe(french);
  expect(await reasonFor(text, 'en')).toBe(english);
});

it('keeps the text of a failure that is not the payload\'s own', () => {
  expect(refusalText(new Error('Trousseau verrouillé'), i18n.t, 'fr')).toBe('Trousseau verrouillé');
  expect(refusalText('keyring locked', i18n.t, 'en')).toBe('keyring locked');
});

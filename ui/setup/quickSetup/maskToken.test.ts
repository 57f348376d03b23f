import { afterEach, expect, it } from 'vitest';
import i18n, { changeLanguage } from '../../core/i18n';
import { maskToken } from './maskToken';

afterEach(() => changeLanguage('fr'));

it.each([
  ['fr', 'abc123', '••••'],
  ['fr', '12345678', '••••'],
  // Too short for its ends to be shown without giving most of it away.
  ['fr', '123456789', '••••'],
  ['fr', 'abcdefghijklmnopqrstuvw', '••••'],
  ['fr', 'abcdefghijklmnopqrstuvwx', 'abcd…uvwx (24 caractères)'],
  ['en', 'abcdefghijklmnopqrstuvwx', 'abcd…uvwx (24 characters)'],
  ['fr', '1|sk_live_0123456789abcdefghijklmnopqrstuvwxyz', '1|sk…wxyz (46 caractères)'],
] as const)('%s: token %j shows as %j', async (language, token, shown) => {
  await changeLanguage(language);
  expect(maskToken(token, i18n.t)).toBe(shown);
});

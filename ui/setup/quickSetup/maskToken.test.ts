import { expect, it } from 'vitest';
import { maskToken } from './maskToken';

it.each([
  ['abc123', '••••'],
  ['12345678', '••••'],
  // Too short for its ends to be shown without giving most of it away.
  ['123456789', '••••'],
  ['abcdefghijklmnopqrstuvw', '••••'],
  ['abcdefghijklmnopqrstuvwx', 'abcd…uvwx (24 chars)'],
  ['1|sk_live_0123456789abcdefghijklmnopqrstuvwxyz', '1|sk…wxyz (46 chars)'],
])('token %j shows as %j', (token, shown) => {
  expect(maskToken(token)).toBe(shown);
});

import { describe, expect, it } from 'vitest';
import { foldText } from './foldText';

describe('foldText', () => {
  it.each([
    ['Équipe Scène', 'equipe scene'],
    ['  Magasin\t\tFestival \n', 'magasin festival'],
    ['E\u0301QUIPE', 'equipe'], // already decomposed
    ['Ça\u00a0va', 'ca va'], // no-break space is white space too
    ['ﬁlet', 'ﬁlet'], // compatibility forms are not folded (canonical decomposition only)
    ['Łódź', 'łodz'], // stroke letters have no decomposition
    ['', ''],
    [null, ''],
    [undefined, ''],
  ])('%j folds to %j', (input, expected) => {
    expect(foldText(input)).toBe(expected);
  });
});

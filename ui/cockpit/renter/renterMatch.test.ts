import { describe, expect, it } from 'vitest';
import type { Renter } from '../../core/api/types';
import { isSearchable, narrowRenters } from './renterMatch';

const renter = (id: number, name: string, phone?: string | null): Renter => ({ id, uuid: `r${id}`, name, phone });

const ZOE = renter(4, 'Zoé Müller-Lefèvre', '+41 79 555 12 34');
const JEROME = renter(5, 'Jérôme Dubois');
const LEA = renter(6, 'Léa Rochat', null);
const CUISINE = renter(2, 'Equipe  Cuisine');

describe('narrowRenters', () => {
  it.each([
    ['keeps only the renters whose folded name holds the text', 'ro', [JEROME, LEA, ZOE], [JEROME, LEA]],
    ['matches an accented name typed without accents', 'zoe mu', [JEROME, ZOE], [ZOE]],
    ['matches a plain name typed with accents and capitals', 'ÉQUIPE cuisine', [CUISINE, LEA], [CUISINE]],
    ['folds inner runs of blanks on both sides', '  equipe   cui ', [LEA, CUISINE], [CUISINE]],
    ['looks in the phone too', '555', [JEROME, ZOE], [ZOE]],
    ['keeps the server order among the kept ones', 'e', [ZOE, LEA, JEROME], [ZOE, LEA, JEROME]],
    ['gives the whole answer back when nobody matches', '0795', [JEROME, ZOE, LEA], [JEROME, ZOE, LEA]],
    ['does not read an absent phone as text', 'null', [LEA, JEROME], [LEA, JEROME]],
  ])('%s', (_case, query, answer, expected) => {
    expect(narrowRenters(query, answer)).toEqual(expected);
  });

  it('tells a searchable text by its trimmed length', () => {
    expect(['a', '  b ', ' ', 'ab', ' ab '].map(isSearchable)).toEqual([false, false, false, true, true]);
  });
});

import { describe, expect, it } from 'vitest';
import { expandQuery, foldSynonym } from './synonyms';

const TOOLS = 'perceuse: foreuse, drill\ncasque: EPI tete';

describe('foldSynonym', () => {
  it.each([
    ['  Épi  Tête ', 'epi  tete'],
    ['PERCEUSE', 'perceuse'],
    ['', ''],
  ])('%j folds to %j', (text, folded) => {
    expect(foldSynonym(text)).toBe(folded);
  });
});

describe('expandQuery', () => {
  it.each([
    ['a member matched by case gives the whole group; a term differing by case stays', 'Drill', TOOLS, ['Drill', 'perceuse', 'foreuse', 'drill']],
    ['part of a member matches nothing', 'dri', TOOLS, ['dri']],
    ['the head matches too; the query is not repeated', ' perceuse ', TOOLS, ['perceuse', 'foreuse', 'drill']],
    ['an alias with inner blanks', 'EPI tete', TOOLS, ['EPI tete', 'casque']],
    ['accents and case fold to the same alias', 'épi tête', TOOLS, ['épi tête', 'casque', 'EPI tete']],
    ['inner blanks are not folded', 'epi  tete', TOOLS, ['epi  tete']],
    ['lines ending in CRLF', 'foreuse', 'casque: EPI tete\r\nperceuse: foreuse, drill\r\n', ['foreuse', 'perceuse', 'drill']],
    ['text after a second colon is ignored', 'b', 'a: b: c, d', ['b', 'a']],
    ['a word after a second colon matches nothing', 'c', 'a: b: c', ['c']],
    ['matching lines add in line order without duplicates', 'x', 'x: y\nz: x, y', ['x', 'y', 'z']],
    ['groups do not chain', 'foreuse', 'perceuse: foreuse\nmachine: perceuse', ['foreuse', 'perceuse']],
  ])('%s', (_case, query, synonyms, terms) => {
    expect(expandQuery(query, synonyms)).toEqual(terms);
  });

  it.each([
    ['no colon', 'perceuse foreuse'],
    ['nothing before the colon', ': perceuse'],
    ['a blank head', '   : perceuse'],
    ['nothing after the colon', 'perceuse:'],
    ['only blank aliases', 'perceuse: , ,  '],
  ])('ignores a line with %s', (_case, line) => {
    expect(expandQuery('perceuse', `${line}\nother: thing`)).toEqual(['perceuse']);
  });
});

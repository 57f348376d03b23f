// Local search synonyms: lines "main name: alias1, alias2" that let one word find tools the
// server knows under other names.

const COMBINING_MARKS = /[\u0300-\u036f]/g;

/** Accents and case removed, ends trimmed; inner white space is kept as typed. */
export function foldSynonym(text: string): string {
  return text.normalize('NFD').replace(COMBINING_MARKS, '').trim().toLowerCase();
}

/** The group of one line (head first, then its aliases), or null for a line that is no group. */
function groupOf(line: string): string[] | null {
  const pieces = line.split(':');
  if (pieces.length < 2) return null;
  const [headPiece, aliasPiece] = pieces;
  if (headPiece === '' || aliasPiece === '') return null;
  const head = headPiece.trim();
  const aliases = aliasPiece
    .split(',')
    .map((alias) => alias.trim())
    .filter((alias) => alias !== '');
  if (head === '' || aliases.length === 0) return null;
  return [head, ...aliases];
}

/**
 * The texts to search for `query`: the trimmed query first, then every member of each line
 * whose head or alias folds to the same text as the whole query, in line order and as written.
 * Members added from one line never pull in further lines.
 */
export function expandQuery(query: string, synonymsText: string): string[] {
  const q = query.trim();
  const key = foldSynonym(q);
  const terms = [q];
  for (const line of synonymsText.split('\n')) {
    const group = groupOf(line);
    if (!group || !group.some((member) => foldSynonym(member) === key)) continue;
    for (const member of group) {
      if (!terms.includes(member)) terms.push(member);
    }
  }
  return terms;
}

// Names typed at the counter are compared with names from the server after folding, so that
// "Équipe  Scène " and "equipe scene" match.

const COMBINING_MARKS = /[\u0300-\u036f]/g;
const WHITE_SPACE_RUN = /\s+/g;

export function foldText(text: string | null | undefined): string {
  if (text == null) return '';
  return text.normalize('NFD').replace(COMBINING_MARKS, '').toLowerCase().trim().replace(WHITE_SPACE_RUN, ' ');
}

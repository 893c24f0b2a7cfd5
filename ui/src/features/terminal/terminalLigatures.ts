// Character sequences that programming fonts draw as one glyph.
const LIGATURE_PATTERNS = [
  '--->', '-->', '->>', '->', '-<', '-~', '-|', '===>', '==>', '=>>', '=>', '<---', '<--', '<<-', '<->', '<-', '<~',
  '<~>', '~~>', '~>',
  '!===', '!==', '!=', '=!=', '====', '===', '==', '=/=', '=:=', '!!=', '>=', '<=', '<=>',
  '>>>=', '>>>', '>>=', '>>', '<<<=', '<<<', '<<=', '<<',
  '|||', '||', '|>', '|=>', '|=', '|-->', '|->', '|-', '&&&', '&&',
  ':::', '::', ':=', ':>',
  '...', '..', '.=',
  '///', '//', '/*', '*/', '**',
  '+++', '++', '---', '--',
  '###', '##',
  '[|', '|]', '{|', '|}', '<|', '<|>',
];

// Grouped by first character, longest first: a row costs its length times a few candidates.
const PATTERNS_BY_FIRST = new Map<string, string[]>();
for (const pattern of LIGATURE_PATTERNS) {
  const group = PATTERNS_BY_FIRST.get(pattern[0]) ?? [];
  group.push(pattern);
  PATTERNS_BY_FIRST.set(pattern[0], group);
}
for (const group of PATTERNS_BY_FIRST.values()) group.sort((a, b) => b.length - a.length);

export const LIGATURE_PATTERN_COUNT = LIGATURE_PATTERNS.length;
export const LIGATURE_GROUP_COUNT = PATTERNS_BY_FIRST.size;

/** The ranges [start, end) of one row's text that form ligatures. */
export function jetbrainsMonoLigatureJoiner(text: string): [number, number][] {
  const ranges: [number, number][] = [];
  let i = 0;
  while (i < text.length) {
    const group = PATTERNS_BY_FIRST.get(text[i]);
    const match = group?.find((pattern) => text.startsWith(pattern, i));
    if (match) {
      ranges.push([i, i + match.length]);
      i += match.length;
    } else {
      i += 1;
    }
  }
  return ranges;
}

// Finding the model's text in a file whose quotes may be typographic, and giving its new text the
// file's typography.

const CURLY = /[\u2018\u2019\u201C\u201D]/g;
const HAS_CURLY = /[\u2018\u2019\u201C\u201D]/;
const OPENING_BEFORE = new Set([' ', '\t', '\n', '\r', '(', '[', '{', '\u2014', '\u2013']);
const LETTER = /\p{L}/u;

/** Curly quotes as straight ones; the length stays, so positions carry over to the original. */
export function foldQuotes(text: string): string {
  return text.replace(CURLY, (quote) => (quote === '\u2018' || quote === '\u2019' ? "'" : '"'));
}

/** Where `needle` occurs in `haystack` after quote folding, without overlaps. */
export function matchPositions(haystack: string, needle: string): number[] {
  if (needle === '') return [];
  const folded = foldQuotes(haystack);
  const target = foldQuotes(needle);
  const positions: number[] = [];
  for (let at = folded.indexOf(target); at >= 0; at = folded.indexOf(target, at + target.length)) positions.push(at);
  return positions;
}

/** The new text with the curly quotes of the matched text's kind. */
export function matchTypography(newText: string, matched: string): string {
  const doubles = /[\u201C\u201D]/.test(matched);
  const singles = /[\u2018\u2019]/.test(matched);
  let out = '';
  for (let i = 0; i < newText.length; i++) {
    const char = newText[i];
    const before = i === 0 ? undefined : newText[i - 1];
    const opening = before === undefined || OPENING_BEFORE.has(before);
    if (char === '"' && doubles) out += opening ? '\u201C' : '\u201D';
    else if (char === "'" && singles) {
      const betweenLetters = before !== undefined && LETTER.test(before) && LETTER.test(newText[i + 1] ?? '');
      out += betweenLetters ? '\u2019' : opening ? '\u2018' : '\u2019';
    } else out += char;
  }
  return out;
}

export type ReplaceOutcome = { text: string } | { error: string };

/** The file's text with the edit made, all else left as it was; or why the edit cannot be made. */
export function replaceInText(file: string, oldString: string, newString: string, replaceAll: boolean): ReplaceOutcome {
  const positions = matchPositions(file, oldString);
  if (positions.length === 0) return { error: `Error: String to replace not found in file.\nString: ${oldString}` };
  if (positions.length > 1 && !replaceAll) {
    return {
      error: `Error: Found ${positions.length} matches of the string to replace, but replace_all is false. To replace all occurrences, set replace_all to true. To replace only one occurrence, please provide more context to uniquely identify the instance.\nString: ${oldString}`,
    };
  }
  const cleaned = newString
    .split('\n')
    .map((line) => line.replace(/[ \t]+$/, ''))
    .join('\n');
  let text = '';
  let from = 0;
  for (const at of replaceAll ? positions : positions.slice(0, 1)) {
    const matched = file.slice(at, at + oldString.length);
    const replacement = matched !== oldString && HAS_CURLY.test(matched) ? matchTypography(cleaned, matched) : cleaned;
    text += file.slice(from, at) + replacement;
    from = at + oldString.length;
  }
  return { text: text + file.slice(from) };
}

import { describe, expect, it } from 'vitest';
import { replaceInText } from './quoteMatch';
import { capNumberedOutput, numberLines, NUMBERED_OUTPUT_CHARS, planRead, sliceRemoteTextByLines } from './readPlan';
import { staleReadReason } from './readState';
import { decodeSnapshot, FILE_FACTS, READ_EXEC_BYTES, SNAPSHOT_END, SNAPSHOT_MISSING, SNAPSHOT_START, SNAPSHOT_TOO_LARGE } from './remoteFile';
import { checkSymlinkEscape, hasBinaryExtension, isBlockingDevicePath, isCriticalRemoval, isInsideFolder, validateRemotePath } from './remotePath';
import { NO_HASH, planWrite, readGuardedWrite, readWriteReport, withoutWriteMarkers, WRITE_BEGIN, WRITE_HASH, WRITE_MISMATCH, WRITE_MTIME, WRITE_OK, WRITE_REFUSED } from './writePlan';

const MiB = 1024 * 1024;

describe('remote path rules', () => {
  it.each([
    ['', 'Path must not be empty.'],
    ['   ', 'Path must not be empty.'],
    ['/srv/a\0b', 'Path contains null byte — rejected.'],
    ['~/notes.txt', 'Path must be absolute (starting with /), not ~.'],
    ['notes.txt', 'Path must be absolute (starting with /)'],
    ['./src/app.ts', 'Path must be absolute (starting with /)'],
    ['/srv/app/../etc/passwd', 'Path contains ".." traversal — rejected for safety.'],
    ['/srv/app/..hidden', null],
    ['/srv/my app/file.ts', null],
  ])('validateRemotePath(%j) is %j', (path, expected) => {
    expect(validateRemotePath(path)).toBe(expected);
  });

  it.each([
    ['/dev/urandom', true],
    ['/dev/fd/2', true],
    ['/proc/self/fd/0', true],
    ['/proc/4242/fd/1', true],
    ['/proc/4242/fd/3', false],
    ['/dev/null', false],
  ])('isBlockingDevicePath(%s) is %s', (path, expected) => {
    expect(isBlockingDevicePath(path)).toBe(expected);
  });

  it('refuses binary extensions by the last segment, in any case, and critical removals with trailing slashes', () => {
    expect(['/srv/app.lock', '/srv/IMG.PNG', '/srv/lib.so'].map(hasBinaryExtension)).toEqual([true, true, true]);
    expect(['/srv/lock', '/srv/a.lock.txt', '/srv/png/readme'].map(hasBinaryExtension)).toEqual([false, false, false]);
    expect(['/lib/', '/etc', '/usr//', '/usr/local', '/var'].map(isCriticalRemoval)).toEqual([true, true, true, false, false]);
  });

  it('tells what lies inside a folder', () => {
    expect(isInsideFolder('/srv/app/a', '/srv/app')).toBe(true);
    expect(isInsideFolder('/srv/app', '/srv/app/')).toBe(true);
    expect(isInsideFolder('/srv/apple/a', '/srv/app')).toBe(false);
    expect(isInsideFolder('/etc/passwd', '/')).toBe(true);
  });

  it('checks nothing on the host without a working folder', async () => {
    expect(await checkSymlinkEscape('s1', '/etc/passwd', null)).toBeNull();
  });
});

describe('the read plan', () => {
  it.each([
    ['a small file whole', 1000, undefined, undefined, { kind: 'whole' }],
    ['an unknown size whole (the snapshot guards itself)', null, undefined, undefined, { kind: 'whole' }],
    ['a file too big to be 256 KiB of text, without fetching it', 1 * MiB + 1, undefined, undefined, { kind: 'too-large', reason: 'in-full' }],
    ['a 5 MiB file whole', 5 * MiB, undefined, undefined, { kind: 'too-large', reason: 'in-full' }],
    ['over the size limit', 10485761, undefined, undefined, { kind: 'too-large', reason: 'size-limit' }],
    ['a range of a 5 MiB file', 5 * MiB, 1, 100, { kind: 'range', from: 1, to: 100 }],
    ['a range of a file over the limit', 20 * MiB, 5000, 10, { kind: 'range', from: 5000, to: 5009 }],
    ['an offset alone takes 2000 lines', 1000, 11, undefined, { kind: 'range', from: 11, to: 2010 }],
    ['a limit alone starts at line 1', 1000, undefined, 5, { kind: 'range', from: 1, to: 5 }],
  ])('%s', (_, size, offset, limit, expected) => {
    expect(planRead(size, offset, limit)).toEqual(expected);
  });

  it.each([
    ['short lines', Array.from({ length: 30000 }, (_, i) => `line ${i}`)],
    ['long and wide lines', Array.from({ length: 400 }, (_, i) => 'é'.repeat(i * 10))],
    ['lines that end exactly at the cap', Array.from({ length: 100 }, () => 'x'.repeat(995))],
    ['a text under the cap', ['a', 'b']],
  ])('numbering %s only as far as the cap keeps gives the same capped answer', (_, lines) => {
    expect(capNumberedOutput(numberLines(lines, 1, lines.length + 5, { atMostChars: NUMBERED_OUTPUT_CHARS }))).toEqual(capNumberedOutput(numberLines(lines, 1, lines.length + 5)));
    // Fewer lines fetched than the range holds keep the width of its last number.
    expect(numberLines(lines.slice(0, 1), 1, lines.length, { last: 100000 }).startsWith('     1\t')).toBe(true);
  });

  it('numbers lines right-aligned, notes what was left out, and cuts long lines and long output', () => {
    const text = Array.from({ length: 12 }, (_, i) => `line ${i + 1}`).join('\r\n');
    expect(sliceRemoteTextByLines(text, 9, 2)).toBe('[... 8 lines omitted above]\n 9\tline 9\n10\tline 10\n[... 2 lines omitted below. Use offset/limit to read more.]');
    expect(sliceRemoteTextByLines('a\nb\n')).toBe('1\ta\n2\tb');
    expect(numberLines(['x'.repeat(2001)], 1, 1)).toBe(`1\t${'x'.repeat(2000)} [line truncated]`);
    expect(numberLines([], 20, 10)).toBe('[... 10 lines omitted above]\n');
    const long = capNumberedOutput('y'.repeat(100001));
    expect(long.cut).toBe(true);
    expect(long.text.endsWith('\n\n[File truncated: content exceeded 25,000 token estimate. Read specific line ranges if needed.]')).toBe(true);
    expect(capNumberedOutput('short')).toEqual({ text: 'short', cut: false });
  });

  const facts = `${FILE_FACTS}:12 1700000000\n`;
  const known = { size: 12, mtimeMs: 1700000000000 };
  it.each([
    ['text between the markers', `${facts}${SNAPSHOT_START}\nhi\n${SNAPSHOT_END}:\n`, { kind: 'text', text: 'hi', ...known, lines: null }],
    ['text that holds the end marker itself', `${facts}${SNAPSHOT_START}\na\n${SNAPSHOT_END}:\nb\n${SNAPSHOT_END}:\n`, { kind: 'text', text: `a\n${SNAPSHOT_END}:\nb`, ...known, lines: null }],
    ['an empty file', `${facts}${SNAPSHOT_START}\n\n${SNAPSHOT_END}:\n`, { kind: 'text', text: '', ...known, lines: null }],
    ['a range with the line count', `${facts}${SNAPSHOT_START}\nl1\nl2\n\n${SNAPSHOT_END}:40\n`, { kind: 'text', text: 'l1\nl2\n', ...known, lines: 40 }],
    ['what a startup file printed first', `welcome\n${facts}${SNAPSHOT_START}\nhi\n${SNAPSHOT_END}:\n`, { kind: 'text', text: 'hi', ...known, lines: null }],
    ['a host whose stat tells nothing', `${FILE_FACTS}:\n${SNAPSHOT_START}\nhi\n${SNAPSHOT_END}:\n`, { kind: 'text', text: 'hi', size: null, mtimeMs: null, lines: null }],
    ['a missing file', `${SNAPSHOT_MISSING}\n`, { kind: 'missing' }],
    ['a file too large, with its lines', `${facts}${SNAPSHOT_TOO_LARGE}:7\n`, { kind: 'too-large', ...known, lines: 7 }],
    ['a file over the size limit', `${facts}${SNAPSHOT_TOO_LARGE}:\n`, { kind: 'too-large', ...known, lines: null }],
    ['output cut before the end marker', `${facts}${SNAPSHOT_START}\nhi`, { kind: 'unreadable' }],
    ['nothing at all', '', { kind: 'unreadable' }],
  ])('decodes %s', (_, stdout, expected) => {
    expect(decodeSnapshot(stdout)).toEqual(expected);
  });

  it('keeps what one exec brings back under its 5 MiB stdout cap', () => {
    expect(Math.ceil((READ_EXEC_BYTES * 4) / 3) * (77 / 76)).toBeLessThan(5 * MiB);
  });
});

describe('the write plan', () => {
  it.each([
    ['0 bytes', '', '', 0],
    ['64 KiB', 'a'.repeat(64 * 1024), 'a'.repeat(64 * 1024), 64 * 1024],
    ['64 KiB + 1', 'a'.repeat(64 * 1024 + 1), 'a'.repeat(64 * 1024 + 1), 64 * 1024 + 1],
    ['512000 characters', 'a'.repeat(512000), 'a'.repeat(512000), 512000],
    ['512000 two-byte characters', 'é'.repeat(512000), 'é'.repeat(512000), 1024000],
    ['two-, three- and four-byte characters', 'é€\u{1F600}\u{10FFFF}x', 'é€\u{1F600}\u{10FFFF}x', 2 + 3 + 4 + 4 + 1],
    ['a pair and lone surrogates, as the hash counts them', 'a\u{1F600}b\uD800c\uDC00', 'a\u{1F600}b\uFFFDc\uFFFD', 1 + 4 + 1 + 3 + 1 + 3],
    ['a lone surrogate at the end', 'ab\uD83D', 'ab\uFFFD', 5],
  ])('%s travel on standard input while the command stays small, and the copy must hold their bytes', (_, content, sent, bytes) => {
    const plan = planWrite('/srv/a.txt', content);
    expect(plan.input).toBe(sent);
    expect(new TextEncoder().encode(plan.input)).toEqual(new TextEncoder().encode(content));
    expect(new TextEncoder().encode(plan.input).length).toBe(bytes);
    expect(plan.script).toContain(`*'\n${bytes} bytes'*) return 0;;`);
    expect(plan.script).toContain(`= '${bytes}' ] || { printf '${WRITE_MISMATCH}`);
    // Far under the one-argument limit of 128 KiB, whatever the content.
    expect(plan.script.length).toBeLessThan(4096);
    expect(plan.script).not.toContain(plan.input.slice(0, 64) || 'never');
  });

  it('writes over the file with cat, never mv, only after the copy is whole, and reports the result after', () => {
    const { script } = planWrite("/srv/it's.txt", 'x');
    expect(script).toContain(`cat -- "$TMPFILE" > '/srv/it'"'"'s.txt'`);
    expect(script).not.toMatch(/\bmv\b/);
    // The copy: a fresh name each time, made exclusively and for its owner alone.
    const copyName = (plan: string) => /\.vantrel-write-([0-9a-f]{32})"/.exec(plan)?.[1];
    expect(copyName(script)).not.toBe(copyName(planWrite('/srv/a', 'x').script));
    expect(script).toContain('COPY_REPORT=$(umask 077 && set -C && exec dd bs=65536 2>&1 > "$TMPFILE") && whole "$TMPFILE" || exit 1');
    expect(script.indexOf('fi || exit 1')).toBeLessThan(script.indexOf(WRITE_HASH));
  });

  it.each([
    ['a hash and a time', `${WRITE_OK}\n${WRITE_HASH}:${'a'.repeat(64)}\n${WRITE_MTIME}:1700000000\n`, { hash: 'a'.repeat(64), mtimeMs: 1700000000000 }],
    ['no hash tool and no stat', `${WRITE_OK}\n${WRITE_HASH}:${NO_HASH}\n${WRITE_MTIME}:\n`, { hash: NO_HASH, mtimeMs: null }],
    ['nothing reported', '', { hash: NO_HASH, mtimeMs: null }],
  ])('reads the report of %s', (_, stdout, expected) => {
    expect(readWriteReport(stdout)).toEqual(expected);
  });

  const old = `${FILE_FACTS}:4 1700000000\n${SNAPSHOT_START}\n`;
  const done = `\n${WRITE_BEGIN}\n${WRITE_OK}\n`;
  it.each([
    ['a refusal before anything of the file', `welcome\n${WRITE_REFUSED}\n`, { refused: true, before: { kind: 'unreadable' }, written: '' }],
    ['a new file', `${SNAPSHOT_MISSING}\n${done}`, { refused: false, before: { kind: 'missing' }, written: `${WRITE_OK}\n` }],
    ['a file that held the markers itself', `${old}${WRITE_REFUSED}\n${WRITE_BEGIN}\n${WRITE_HASH}:0\n${SNAPSHOT_END}:\n${done}`, { refused: false, before: { kind: 'text', text: `${WRITE_REFUSED}\n${WRITE_BEGIN}\n${WRITE_HASH}:0`, size: 4, mtimeMs: 1700000000000, lines: null }, written: `${WRITE_OK}\n` }],
  ])('reads a guarded write of %s', (_, stdout, expected) => {
    expect(readGuardedWrite(stdout)).toEqual(expected);
  });

  it('leaves none of its markers in a failure text', () => {
    expect(withoutWriteMarkers(`${WRITE_MISMATCH}\n[exit code: 1]`)).toBe('[exit code: 1]');
    expect(withoutWriteMarkers(`${WRITE_OK}\n${WRITE_HASH}:x\n${WRITE_MTIME}:1\nsomething`)).toBe('something');
  });
});

describe('edits', () => {
  it.each([
    ['one match', 'a b c', 'b', 'B', false, { text: 'a B c' }],
    ['every match', 'b b', 'b', 'c', true, { text: 'c c' }],
    ['trailing blanks of the new lines go', 'x\ny', 'x', 'z  \nw\t', false, { text: 'z\nw\ny' }],
    ['straight quotes find curly ones and the new text takes them', 'say \u201Chi\u201D now', '"hi"', '"it\'s"', false, { text: 'say \u201Cit\'s\u201D now' }],
    ['curly singles between letters and at an opening', "x \u2018a\u2019 y", "'a'", "'don't'", false, { text: 'x \u2018don\u2019t\u2019 y' }],
    ['no match', 'abc', 'zz', 'y', false, { error: 'Error: String to replace not found in file.\nString: zz' }],
  ])('%s', (_, file, oldString, newString, replaceAll, expected) => {
    expect(replaceInText(file, oldString, newString, replaceAll)).toEqual(expected);
  });

  it('refuses several matches without replace_all', () => {
    expect(replaceInText('aa', 'a', 'b', false)).toEqual({
      error:
        'Error: Found 2 matches of the string to replace, but replace_all is false. To replace all occurrences, set replace_all to true. To replace only one occurrence, please provide more context to uniquely identify the instance.\nString: a',
    });
  });

  it.each([
    ['never read', undefined, 5, 'write', 'Error: File has not been read yet. Read it first before writing to it.'],
    ['read in part', { timestamp: 10, isPartialView: true }, 5, 'edit', 'Error: File has not been read yet. Read it first before editing it.'],
    ['changed since', { timestamp: 10, isPartialView: false }, 11, 'edit', 'Error: File has been modified since read, either by the user or by a linter. Read it again before attempting to edit it.'],
    ['as read', { timestamp: 10, isPartialView: false }, 10, 'write', null],
    ['time unknown', { timestamp: 10, isPartialView: false }, null, 'write', null],
  ] as const)('a file %s', (_, state, mtime, action, expected) => {
    expect(staleReadReason(state, mtime, action)).toBe(expected);
  });
});

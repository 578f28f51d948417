import { describe, expect, it } from 'vitest';
import { fitSnippet, formatClipTime, highlightParts, oneLine, snippet } from '../../src/panel/rowText';

describe('oneLine', () => {
  it.each([
    ['collapses white space runs and trims', '  a\n\n b\t\tc  ', 72, 'a b c'],
    ['cuts at n characters and appends an ellipsis', 'abcdefghij', 4, 'abcd…'],
    ['keeps a text of exactly n characters', 'abcd', 4, 'abcd'],
    ['counts characters, not UTF-16 units', '😀😀😀', 2, '😀😀…'],
  ])('%s', (_name, text, n, expected) => {
    expect(oneLine(text, n)).toBe(expected);
  });
});

describe('snippet', () => {
  const long = 'x'.repeat(150) + 'needle' + 'y'.repeat(44);

  it('centres a match deep in a long text, with marks on both sides', () => {
    const s = snippet(long, 'needle', 72);
    expect(s.startsWith('…')).toBe(true);
    expect(s.endsWith('…')).toBe(true);
    const body = s.slice(1, -1);
    expect(body).toHaveLength(72);
    // room = 66, half = 33: the window starts 33 characters before the match.
    expect(body.indexOf('needle')).toBe(33);
  });

  it('slides the window back from the end of the text', () => {
    const text = 'a'.repeat(100) + 'END';
    const s = snippet(text, 'end', 20);
    expect(s).toBe('…' + 'a'.repeat(17) + 'END');
  });

  it.each([
    ['no keyword', 'hello   world', '', 'hello world'],
    ['blank keyword', 'hello world', '   ', 'hello world'],
    ['keyword not present', 'hello world', 'zzz', 'hello world'],
    ['short text with a match stays whole', 'Hello World', 'WORLD', 'Hello World'],
  ])('falls back to the one-line preview: %s', (_name, text, keyword, expected) => {
    expect(snippet(text, keyword, 72)).toBe(expected);
  });

  it('matches case-insensitively on the collapsed text and trims the keyword', () => {
    const text = 'p'.repeat(80) + '\n\n  Secret   Token ' + 'q'.repeat(80);
    expect(snippet(text, '  secret token ', 30)).toContain('Secret Token');
  });
});

describe('highlightParts', () => {
  it('marks every occurrence whatever its case', () => {
    expect(highlightParts('Foo bar FOO foo', 'FOO')).toEqual([
      { text: 'Foo', match: true },
      { text: ' bar ', match: false },
      { text: 'FOO', match: true },
      { text: ' ', match: false },
      { text: 'foo', match: true },
    ]);
  });

  it('leaves the text alone without a keyword', () => {
    expect(highlightParts('abc', '  ')).toEqual([{ text: 'abc', match: false }]);
  });

  it.each([
    ['La Crème brûlée', 'creme', ['Crème']],
    ['la creme', 'CRÈME', ['creme']],
    ['Straße', 'strasse', ['Straße']],
    ['Straße', 'ss', ['ß']],
    ['ＡＢＣ abc', 'abc', ['ＡＢＣ', 'abc']],
    ['İstanbul', 'istanbul', ['İstanbul']],
    ['がか', 'か', ['か']],
  ])('marks in %j what the search finds for %j', (text, keyword, marked) => {
    expect(highlightParts(text, keyword).filter((p) => p.match).map((p) => p.text)).toEqual(marked);
  });

  it('does not overlap matches', () => {
    expect(highlightParts('aaaa', 'aa').filter((p) => p.match)).toHaveLength(2);
  });
});

describe('formatClipTime', () => {
  const now = new Date(2024, 4, 20, 15, 30);
  const at = (d: Date) => Math.floor(d.getTime() / 1000);

  it.each([
    ['today as hours and minutes', new Date(2024, 4, 20, 9, 5), '09:05'],
    ['another day as month and day', new Date(2024, 2, 3, 23, 59), '03-03'],
    ['the same day of another year as month and day', new Date(2023, 4, 20, 9, 5), '05-20'],
  ])('%s', (_name, when, label) => {
    expect(formatClipTime(at(when), now).label).toBe(label);
  });

  it('gives the ISO time as machine-readable value', () => {
    const d = new Date(2024, 4, 20, 9, 5);
    expect(formatClipTime(at(d), now).iso).toBe(d.toISOString());
  });
});

describe('fitSnippet', () => {
  // Seven pixels a character, as a 13 px Latin text roughly draws.
  const measure = (s: string) => s.length * 7;
  const long = `${'lorem ipsum '.repeat(12)}needle${' dolor sit'.repeat(10)}`;

  it.each([
    ['a narrow row', 140],
    ['a wide row', 300],
  ])('keeps the match inside %s', (_name, width) => {
    const s = fitSnippet(long, 'needle', 72, width, measure);
    expect(measure(s)).toBeLessThanOrEqual(width);
    expect(s).toContain('needle');
    // The widest snippet that fits: one more character would not.
    expect(measure(snippet(long, 'needle', [...s].length - 1))).toBeGreaterThan(width);
  });

  it('uses the full snippet when the row is wide enough', () => {
    expect(fitSnippet(long, 'needle', 72, 10_000, measure)).toBe(snippet(long, 'needle', 72));
  });
});

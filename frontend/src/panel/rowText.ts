// Row texts: one-line previews, keyword-centred snippets, highlight runs and times.
// Lengths count characters (code points), so a cut never splits a surrogate pair.

export const ELLIPSIS = '…';

function chars(s: string): string[] {
  return Array.from(s);
}

function collapse(text: string): string {
  return text.replace(/\s+/g, ' ').trim();
}

/** White space runs become one blank; longer than n characters: cut to n and append "…". */
export function oneLine(text: string, n: number): string {
  const c = chars(collapse(text));
  return c.length > n ? c.slice(0, n).join('') + ELLIPSIS : c.join('');
}

// Folded as the search folds: compatibility forms (full width, ligatures),
// letter case in full (ß as ss), the generic accents dropped, recomposed.
// Each character folds on its own, so a match maps back to the characters
// it came from.
const GENERIC_ACCENTS = /[\u0300-\u036f\u1ab0-\u1aff\u1dc0-\u1dff\u20d0-\u20ff\ufe20-\ufe2f]/g;
// Where full case folding differs from lower-casing.
const CASE_FOLDS: Record<string, string> = {
  ß: 'ss', ς: 'σ', ſ: 's', ϐ: 'β', ϑ: 'θ', ϕ: 'φ', ϖ: 'π', ϰ: 'κ', ϱ: 'ρ', ϵ: 'ε', ẛ: 'ṡ', '\u0345': 'ι',
};

export function foldChar(c: string): string {
  const lower = c.toLowerCase();
  const cased = Array.from(lower, (l) => CASE_FOLDS[l] ?? l).join('');
  return cased.normalize('NFKD').replace(GENERIC_ACCENTS, '').normalize('NFC');
}

interface Match {
  start: number;
  end: number;
}

/** The first occurrence of needle in hay, both folded, as character positions of hay. */
function findFolded(hay: string[], needle: string[], from = 0): Match | null {
  const n = Array.from(needle.map(foldChar).join(''));
  if (n.length === 0) return null;
  const folded: string[] = [];
  const origin: number[] = [];
  for (let i = from; i < hay.length; i++) {
    for (const c of foldChar(hay[i])) {
      folded.push(c);
      origin.push(i);
    }
  }
  outer: for (let i = 0; i + n.length <= folded.length; i++) {
    for (let j = 0; j < n.length; j++) if (folded[i + j] !== n[j]) continue outer;
    return { start: origin[i], end: origin[i + n.length - 1] + 1 };
  }
  return null;
}

/** The one-line preview, centred on the first match of the keyword when there is one. */
export function snippet(text: string, keyword: string, n: number): string {
  const r = chars(collapse(text));
  const k = chars(keyword.trim());
  const found = findFolded(r, k);
  if (!found) return oneLine(text, n);
  const p = found.start;
  if (r.length <= n) return r.join('');
  const half = Math.floor(Math.max(0, n - k.length) / 2);
  let a = Math.max(0, p - half);
  const b = Math.min(r.length, a + n);
  a = Math.max(0, b - n);
  return (a > 0 ? ELLIPSIS : '') + r.slice(a, b).join('') + (b < r.length ? ELLIPSIS : '');
}

/**
 * The longest snippet (at most `n` characters) whose drawn width fits `width`,
 * so that the match stays visible however narrow the row is.
 */
export function fitSnippet(
  text: string,
  keyword: string,
  n: number,
  width: number,
  measure: (s: string) => number,
): string {
  let best = snippet(text, keyword, n);
  if (measure(best) <= width) return best;
  let lo = 1;
  let hi = n - 1;
  best = snippet(text, keyword, 1);
  while (lo <= hi) {
    const mid = Math.floor((lo + hi) / 2);
    const candidate = snippet(text, keyword, mid);
    if (measure(candidate) <= width) {
      best = candidate;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  return best;
}

export interface TextPart {
  text: string;
  match: boolean;
}

/** Splits text into runs; every folded occurrence of the trimmed keyword is a match. */
export function highlightParts(text: string, keyword: string): TextPart[] {
  const t = chars(text);
  const k = chars(keyword.trim());
  const parts: TextPart[] = [];
  let pos = 0;
  for (let m = findFolded(t, k); m; m = findFolded(t, k, pos)) {
    if (m.start > pos) parts.push({ text: t.slice(pos, m.start).join(''), match: false });
    parts.push({ text: t.slice(m.start, m.end).join(''), match: true });
    pos = m.end;
  }
  if (pos < t.length || parts.length === 0) parts.push({ text: t.slice(pos).join(''), match: false });
  return parts;
}

const two = (n: number) => String(n).padStart(2, '0');

/** "HH:MM" for today, else "MM-DD", in local time; iso is the machine-readable value. */
export function formatClipTime(createdAt: number, now: Date = new Date()): { label: string; iso: string } {
  const d = new Date(createdAt * 1000);
  const today =
    d.getFullYear() === now.getFullYear() && d.getMonth() === now.getMonth() && d.getDate() === now.getDate();
  const label = today ? `${two(d.getHours())}:${two(d.getMinutes())}` : `${two(d.getMonth() + 1)}-${two(d.getDate())}`;
  return { label, iso: d.toISOString() };
}

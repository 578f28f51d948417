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

/** Character position of the first case-insensitive occurrence of needle, or -1. */
function findFolded(hay: string[], needle: string[], from = 0): number {
  const h = hay.map((c) => c.toLowerCase());
  const n = needle.map((c) => c.toLowerCase());
  if (n.length === 0) return -1;
  outer: for (let i = from; i + n.length <= h.length; i++) {
    for (let j = 0; j < n.length; j++) if (h[i + j] !== n[j]) continue outer;
    return i;
  }
  return -1;
}

/** The one-line preview, centred on the first match of the keyword when there is one. */
export function snippet(text: string, keyword: string, n: number): string {
  const r = chars(collapse(text));
  const k = chars(keyword.trim());
  const p = k.length ? findFolded(r, k) : -1;
  if (p < 0) return oneLine(text, n);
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

/** Splits text into runs; every case-insensitive occurrence of the trimmed keyword is a match. */
export function highlightParts(text: string, keyword: string): TextPart[] {
  const t = chars(text);
  const k = chars(keyword.trim());
  const parts: TextPart[] = [];
  let pos = 0;
  for (let p = findFolded(t, k); p >= 0; p = findFolded(t, k, pos)) {
    if (p > pos) parts.push({ text: t.slice(pos, p).join(''), match: false });
    parts.push({ text: t.slice(p, p + k.length).join(''), match: true });
    pos = p + k.length;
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

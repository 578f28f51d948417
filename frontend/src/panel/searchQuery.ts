// The search box's filters, as the history search reads them: app:NAME,
// is:pinned, is:secret, type:text, type:image, after:DATE, before:DATE
// (DATE: YYYY-MM-DD, today, yesterday or Nd), and a /pattern/. Anything
// else is a word. A completed filter becomes a chip beside the box.

export type FilterKind = 'app' | 'pinned' | 'secret' | 'text' | 'image' | 'after' | 'before';

export interface SearchFilter {
  kind: FilterKind;
  value: string;
  token: string; // as typed, sent with the words
}

function isDate(value: string): boolean {
  if (value === 'today' || value === 'yesterday' || /^\d+d$/.test(value)) return true;
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
  if (!m) return false;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  return year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

/** The filter a token is, or null when it is a word. */
export function asFilter(token: string): SearchFilter | null {
  const colon = token.indexOf(':');
  if (colon <= 0 || colon === token.length - 1) return null;
  const name = token.slice(0, colon).toLowerCase();
  const value = token.slice(colon + 1);
  const low = value.toLowerCase();
  if (name === 'app') return { kind: 'app', value, token };
  if (name === 'is' && (low === 'pinned' || low === 'secret')) return { kind: low, value: low, token };
  if (name === 'type' && (low === 'text' || low === 'image')) return { kind: low, value: low, token };
  if ((name === 'after' || name === 'before') && isDate(low)) return { kind: name, value: low, token };
  return null;
}

/**
 * Takes every filter that white space follows off the text, so that it can
 * become a chip; the one still being typed stays.
 */
export function takeFilters(text: string): { filters: string[]; rest: string } {
  const filters: string[] = [];
  // Inside a pattern a colon is the pattern's.
  if (/(^|\s)\//.test(text)) return { filters, rest: text };
  const rest = text.replace(/(^|\s)(\S+)(?=\s)/g, (whole, before: string, token: string) => {
    if (!asFilter(token)) return whole;
    filters.push(token);
    return before;
  });
  return filters.length ? { filters, rest: rest.replace(/^\s+/, '') } : { filters, rest: text };
}

/** The words of a search, for the highlight: filters and a pattern are not text. */
export function searchWords(query: string): string {
  const tokens = query.split(/\s+/).filter((t) => t !== '');
  const first = tokens.findIndex((t) => t.startsWith('/'));
  let last = -1;
  if (first >= 0) {
    for (let i = tokens.length - 1; i >= first; i--) {
      if (tokens[i].endsWith('/') && (i !== first || tokens[i].length >= 2)) {
        last = i;
        break;
      }
    }
  }
  return tokens
    .filter((t, i) => !(last >= 0 && i >= first && i <= last) && !asFilter(t))
    .join(' ');
}

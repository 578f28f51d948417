// What a key press means in the panel: panel-level keys (tabs, search, hide)
// and the keys of the three lists. Pure functions, executed by the views.

export type Tab = 'history' | 'frequent' | 'queue';
export const TABS: Tab[] = ['history', 'frequent', 'queue'];

export function cycleTab(tab: Tab, delta: 1 | -1): Tab {
  const i = TABS.indexOf(tab);
  return TABS[(i + delta + TABS.length) % TABS.length];
}

export interface KeyLike {
  key: string;
  code?: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
  repeat?: boolean;
}

/** Where the key was pressed, as far as the tables care. */
export interface KeyPlace {
  /** The event comes from the search field. */
  inSearch: boolean;
  /** The focus is in some text field (the search field included). */
  inTextField: boolean;
  searchValue: string;
  selectionStart: number | null;
  selectionEnd: number | null;
}

export type PanelKeyAction = 'clearSearch' | 'hide' | 'prevTab' | 'nextTab' | 'focusSearch';

const noMods = (e: KeyLike) => !e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey;

// Keys whose physical key has the same name as the key itself.
const NAMED_CODES = new Set([
  'Tab',
  'Enter',
  'Escape',
  'Backspace',
  'Delete',
  'ArrowLeft',
  'ArrowRight',
  'ArrowUp',
  'ArrowDown',
  'PageUp',
  'PageDown',
  'Home',
  'End',
]);

/**
 * The key's name. WebKitGTK reports some presses (Shift+Tab among them) as
 * "Unidentified": the physical key then says which key it was.
 */
export function keyOf(e: KeyLike): string {
  if (e.key !== 'Unidentified' && e.key !== '') return e.key;
  const code = e.code ?? '';
  if (NAMED_CODES.has(code)) return code;
  if (code === 'NumpadEnter') return 'Enter';
  if (code === 'Space') return ' ';
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return e.shiftKey ? letter[1] : letter[1].toLowerCase();
  const digit = /^Digit([0-9])$/.exec(code);
  return digit ? digit[1] : e.key;
}

function named(e: KeyLike): KeyLike {
  const key = keyOf(e);
  return key === e.key ? e : { ...e, key };
}

export function panelKeyAction(pressed: KeyLike, place: KeyPlace, searchText: string): PanelKeyAction | null {
  const e = named(pressed);
  if (e.key === 'Escape') return searchText !== '' ? 'clearSearch' : 'hide';

  if ((e.key === 'ArrowLeft' || e.key === 'ArrowRight') && noMods(e)) {
    const left = e.key === 'ArrowLeft';
    const caret = place.selectionStart === place.selectionEnd ? place.selectionStart : null;
    const allowed =
      !place.inTextField ||
      (place.inSearch &&
        (place.searchValue === '' || (caret !== null && caret === (left ? 0 : place.searchValue.length))));
    return allowed ? (left ? 'prevTab' : 'nextTab') : null;
  }
  if (e.ctrlKey && !e.altKey && (e.key === 'f' || e.key === 'F' || e.code === 'KeyF')) return 'focusSearch';
  if (e.key === '/' && noMods(e) && !place.inTextField) return 'focusSearch';
  if (e.ctrlKey && !e.altKey && (e.key === '[' || e.code === 'BracketLeft')) return 'prevTab';
  if (e.ctrlKey && !e.altKey && (e.key === ']' || e.code === 'BracketRight')) return 'nextTab';
  if (e.key === 'Tab') {
    if (e.ctrlKey && !e.altKey) return e.shiftKey ? 'prevTab' : 'nextTab';
    if (!e.ctrlKey && !e.altKey && place.inSearch && place.searchValue === '') {
      return e.shiftKey ? 'prevTab' : 'nextTab';
    }
  }
  return null;
}

export type ListVariant = 'history' | 'frequent' | 'queue';

export type ListAction =
  | { kind: 'quick'; index: number; copy: boolean }
  | { kind: 'preview'; repeat: boolean }
  | { kind: 'move'; delta: 1 | -1 }
  /** queue: move the selected entry up or down by one */
  | { kind: 'reorder'; delta: 1 | -1 }
  /** a page up or down, or to the first or last row */
  | { kind: 'jump'; to: 'pageUp' | 'pageDown' | 'first' | 'last' }
  | { kind: 'menu' }
  | { kind: 'enqueue' }
  | { kind: 'copy' }
  /** history: toggle the pin; favourites: unpin */
  | { kind: 'pin' }
  /** history: delete; favourites: unpin; queue: remove */
  | { kind: 'delete' }
  | { kind: 'paste' };

function digit(e: KeyLike): number | null {
  const m = /^Digit([1-9])$/.exec(e.code ?? '') ?? /^([1-9])$/.exec(e.key);
  return m ? Number(m[1]) : null;
}

/** The list-level meaning of a key press, or null when the list leaves it alone. */
/** The key that previews the selected entry from anywhere, the search box included. */
export const PREVIEW_KEY_HINT = 'Shift+↵';

export function isPreviewKey(e: KeyLike): boolean {
  return keyOf(e) === 'Enter' && e.shiftKey && !e.ctrlKey && !e.altKey && !e.metaKey;
}

const JUMPS: Record<string, 'pageUp' | 'pageDown' | 'first' | 'last'> = {
  PageUp: 'pageUp',
  PageDown: 'pageDown',
  Home: 'first',
  End: 'last',
};

/** The list-level meaning of a key press, or null when the list leaves it alone. */
export function listKeyAction(pressed: KeyLike, variant: ListVariant, place: KeyPlace): ListAction | null {
  const e = named(pressed);
  const clipList = variant !== 'queue';
  const plain = !e.ctrlKey && !e.altKey && !e.metaKey;
  // Printable keys and editing chords in a search box holding text are the user's typing.
  const typing = place.inSearch;
  const editing = place.inSearch && place.searchValue !== '';

  if (e.ctrlKey && !e.altKey && clipList) {
    const n = digit(e);
    if (n !== null) return { kind: 'quick', index: n - 1, copy: e.shiftKey };
  }
  if (isPreviewKey(e)) return { kind: 'preview', repeat: e.repeat === true };
  if (e.key === ' ' && plain && !e.shiftKey) {
    return typing ? null : { kind: 'preview', repeat: e.repeat === true };
  }
  if ((e.key === 'ArrowDown' || e.key === 'ArrowUp') && plain) {
    return { kind: 'move', delta: e.key === 'ArrowDown' ? 1 : -1 };
  }
  const jump = JUMPS[e.key];
  if (jump && !e.altKey && !e.metaKey && !e.shiftKey) {
    // Home and End move the caret while the search box holds text, unless Ctrl is held.
    const caretKey = e.key === 'Home' || e.key === 'End';
    return caretKey && editing && !e.ctrlKey ? null : { kind: 'jump', to: jump };
  }
  if ((e.key === 'j' || e.key === 'k') && plain && !e.shiftKey) {
    return typing ? null : { kind: 'move', delta: e.key === 'j' ? 1 : -1 };
  }
  const deleteKey =
    (e.ctrlKey && !e.altKey && (e.key === 'Backspace' || e.key === 'Delete')) || (e.key === 'Delete' && plain);
  if (deleteKey) return editing ? null : { kind: 'delete' };
  if (!clipList) {
    const alone = e.altKey && !e.ctrlKey && !e.shiftKey && !e.metaKey;
    if (alone && (e.key === 'ArrowUp' || e.key === 'ArrowDown')) {
      return { kind: 'reorder', delta: e.key === 'ArrowDown' ? 1 : -1 };
    }
    return null;
  }
  const letter = (l: string) => e.key.toLowerCase() === l || e.code === `Key${l.toUpperCase()}`;
  if (e.ctrlKey && !e.altKey && !e.shiftKey && letter('k')) return { kind: 'menu' };
  if (e.key === 'ArrowRight' && e.shiftKey && !e.ctrlKey && !e.altKey) {
    const searchHasSelection = place.inSearch && place.selectionStart !== place.selectionEnd;
    return variant === 'history' && searchHasSelection ? null : { kind: 'enqueue' };
  }
  if (e.ctrlKey && !e.altKey && !e.shiftKey && letter('c')) {
    return variant === 'history' && place.inSearch ? null : { kind: 'copy' };
  }
  if (e.ctrlKey && !e.altKey && !e.shiftKey && letter('p')) return { kind: 'pin' };
  if (e.key === 'Enter' && !e.altKey && !e.shiftKey) return e.ctrlKey ? { kind: 'copy' } : { kind: 'paste' };
  return null;
}

/** Reads the place of a key event in the page. */
export function keyPlace(e: Event, isSearch: (t: EventTarget | null) => boolean, isText: (t: EventTarget | null) => boolean): KeyPlace {
  const target = e.target;
  const inSearch = isSearch(target);
  const input = inSearch ? (target as HTMLInputElement) : null;
  return {
    inSearch,
    inTextField: isText(target),
    searchValue: input?.value ?? '',
    selectionStart: input?.selectionStart ?? null,
    selectionEnd: input?.selectionEnd ?? null,
  };
}

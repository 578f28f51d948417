// Shortcut binding texts: recording them from key presses and showing them.

export interface KeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

const NAMED_KEYS: Record<string, string> = {
  ArrowDown: 'ArrowDown',
  ArrowLeft: 'ArrowLeft',
  ArrowRight: 'ArrowRight',
  ArrowUp: 'ArrowUp',
  Delete: 'Delete',
  Enter: 'Enter',
  Escape: 'Esc',
  Space: 'Space',
  Tab: 'Tab',
};

/** The main key from the physical key code, so the keyboard layout does not matter. */
export function mainKey(e: KeyPress): string | null {
  let m = /^Key([A-Z])$/.exec(e.code);
  if (m) return m[1];
  m = /^Digit([0-9])$/.exec(e.code);
  if (m) return m[1];
  m = /^F([1-9]|1[0-2])$/.exec(e.code) ?? /^F([1-9]|1[0-2])$/.exec(e.key);
  if (m) return `F${m[1]}`;
  return Object.hasOwn(NAMED_KEYS, e.code) ? NAMED_KEYS[e.code] : null;
}

/** "Command+Control+Alt+Shift+<key>" for the modifiers held; null when the press makes no binding. */
export function bindingFromKey(e: KeyPress): string | null {
  const key = mainKey(e);
  if (!key) return null;
  const mods: string[] = [];
  if (e.metaKey) mods.push('Command');
  if (e.ctrlKey) mods.push('Control');
  if (e.altKey) mods.push('Alt');
  if (e.shiftKey) mods.push('Shift');
  if (mods.length === 0 && !/^F\d+$/.test(key)) return null;
  return [...mods, key].join('+');
}

/** 'Alt' or 'Control' when the press is that modifier key itself. */
export function tapModifier(e: KeyPress): 'Alt' | 'Control' | null {
  if (e.key === 'Alt' || e.code === 'AltLeft' || e.code === 'AltRight') return 'Alt';
  if (e.key === 'Control' || e.code === 'ControlLeft' || e.code === 'ControlRight') return 'Control';
  return null;
}

export const DOUBLE_TAP_MS = 400;

/** Recognises the same modifier pressed twice within 400 ms. */
export class DoubleTapTracker {
  private last: 'Alt' | 'Control' | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;

  /** Returns "DoubleAlt"/"DoubleControl" on the second tap, else null. */
  press(mod: 'Alt' | 'Control'): string | null {
    if (this.last === mod) {
      this.reset();
      return mod === 'Alt' ? 'DoubleAlt' : 'DoubleControl';
    }
    this.reset();
    this.last = mod;
    this.timer = setTimeout(() => this.reset(), DOUBLE_TAP_MS);
    return null;
  }

  reset(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.last = null;
  }
}

const PART_NAMES: Record<string, string> = {
  Alt: 'Alt',
  Option: 'Alt',
  Control: 'Ctrl',
  Command: 'Win',
  Meta: 'Win',
  Super: 'Win',
  Shift: 'Shift',
  Delete: 'Del',
  Enter: 'Enter',
  Esc: 'Esc',
  Escape: 'Esc',
  Space: 'Space',
  Tab: 'Tab',
  ArrowDown: '↓',
  ArrowLeft: '←',
  ArrowRight: '→',
  ArrowUp: '↑',
  Backspace: '⌫',
};

type Translate = (key: string, opts?: Record<string, string>) => string;

export function displayBinding(binding: string, t: Translate): string {
  if (binding === '') return t('common.notSet');
  if (binding === 'DoubleAlt') return t('hotkey.doubleTap', { key: 'Alt' });
  if (binding === 'DoubleControl') return t('hotkey.doubleTap', { key: 'Ctrl' });
  return binding
    .split('+')
    .map((part) =>
      Object.hasOwn(PART_NAMES, part) ? PART_NAMES[part] : Array.from(part).length === 1 ? part.toUpperCase() : part,
    )
    .join('+');
}

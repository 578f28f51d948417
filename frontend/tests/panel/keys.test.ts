import { describe, expect, it } from 'vitest';
import { cycleTab, listKeyAction, panelKeyAction, type KeyLike, type KeyPlace, type ListVariant } from '../../src/panel/keys';

const key = (k: string, mods: Partial<KeyLike> = {}): KeyLike => ({
  key: k,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
});

const outside: KeyPlace = { inSearch: false, inTextField: false, searchValue: '', selectionStart: null, selectionEnd: null };
const search = (value: string, start = value.length, end = start): KeyPlace => ({
  inSearch: true,
  inTextField: true,
  searchValue: value,
  selectionStart: start,
  selectionEnd: end,
});
const otherField: KeyPlace = { ...outside, inTextField: true };

describe('panelKeyAction', () => {
  it.each([
    ['Escape with text clears it', key('Escape'), search('abc'), 'abc', 'clearSearch'],
    ['Escape without text hides', key('Escape'), search(''), '', 'hide'],
    ['Left outside text fields', key('ArrowLeft'), outside, '', 'prevTab'],
    ['Right in the empty search box', key('ArrowRight'), search(''), '', 'nextTab'],
    ['Left with the caret at 0', key('ArrowLeft'), search('abc', 0), 'abc', 'prevTab'],
    ['Left with the caret inside moves the caret', key('ArrowLeft'), search('abc', 2), 'abc', null],
    ['Right with the caret at the end', key('ArrowRight'), search('abc', 3), 'abc', 'nextTab'],
    ['Left with text selected from 0', key('ArrowLeft'), search('abc', 0, 2), 'abc', null],
    ['Left in another text field', key('ArrowLeft'), otherField, '', null],
    ['Shift+Left is not a tab switch', key('ArrowLeft', { shiftKey: true }), outside, '', null],
    ['Ctrl+F', key('f', { ctrlKey: true }), search('x'), 'x', 'focusSearch'],
    ['"/" outside text fields', key('/'), outside, '', 'focusSearch'],
    ['"/" in the search box types', key('/'), search(''), '', null],
    ['Ctrl+[', key('[', { ctrlKey: true }), outside, '', 'prevTab'],
    ['Ctrl+]', key(']', { ctrlKey: true }), outside, '', 'nextTab'],
    ['Ctrl+Tab', key('Tab', { ctrlKey: true }), outside, '', 'nextTab'],
    ['Ctrl+Shift+Tab', key('Tab', { ctrlKey: true, shiftKey: true }), outside, '', 'prevTab'],
    ['Tab in the empty search box', key('Tab'), search(''), '', 'nextTab'],
    ['Shift+Tab in the empty search box', key('Tab', { shiftKey: true }), search(''), '', 'prevTab'],
    ['Tab with text moves the focus', key('Tab'), search('a'), 'a', null],
    // WebKitGTK names some presses only by their physical key.
    ['Unidentified Shift+Tab in the empty search box', { ...key('Unidentified', { shiftKey: true }), code: 'Tab' }, search(''), '', 'prevTab'],
    ['Unidentified Escape', { ...key('Unidentified'), code: 'Escape' }, search('x'), 'x', 'clearSearch'],
    ['Unidentified Ctrl+F', { ...key('Unidentified', { ctrlKey: true }), code: 'KeyF' }, outside, '', 'focusSearch'],
    ['Unidentified key of no known code', { ...key('Unidentified'), code: 'F13' }, search(''), '', null],
  ])('%s', (_n, e, place, text, expected) => {
    expect(panelKeyAction(e, place, text)).toBe(expected);
  });

  it('cycles the tabs in both directions', () => {
    expect(cycleTab('history', -1)).toBe('queue');
    expect(cycleTab('queue', 1)).toBe('history');
    expect(cycleTab('history', 1)).toBe('frequent');
  });
});

describe('listKeyAction', () => {
  const cases: Array<[string, KeyLike, KeyPlace, Record<ListVariant, string | null>]> = [
    ['Ctrl+3', { ...key('3', { ctrlKey: true }), code: 'Digit3' }, search(''), { history: 'quick 2 paste', frequent: 'quick 2 paste', queue: null }],
    ['Ctrl+Shift+1', { ...key('!', { ctrlKey: true, shiftKey: true }), code: 'Digit1' }, outside, { history: 'quick 0 copy', frequent: 'quick 0 copy', queue: null }],
    ['Ctrl+Alt+1', { ...key('1', { ctrlKey: true, altKey: true }), code: 'Digit1' }, outside, { history: null, frequent: null, queue: null }],
    // Printable keys in the search box are text in every tab ("kubectl" must not lose its k).
    ['Space in the search box', key(' '), search(''), { history: null, frequent: null, queue: null }],
    ['Shift+Enter previews from the search box', key('Enter', { shiftKey: true }), search('ab'), { history: 'preview', frequent: 'preview', queue: 'preview' }],
    ['Space outside', key(' '), outside, { history: 'preview', frequent: 'preview', queue: 'preview' }],
    ['Down in the search box', key('ArrowDown'), search('x'), { history: 'move 1', frequent: 'move 1', queue: 'move 1' }],
    ['k in the search box', key('k'), search(''), { history: null, frequent: null, queue: null }],
    ['j in the search box with text', key('j'), search('kubect'), { history: null, frequent: null, queue: null }],
    ['PageDown in the search box', key('PageDown'), search('ab'), { history: 'jump pageDown', frequent: 'jump pageDown', queue: 'jump pageDown' }],
    ['PageUp outside', key('PageUp'), outside, { history: 'jump pageUp', frequent: 'jump pageUp', queue: 'jump pageUp' }],
    ['Home in the empty search box', key('Home'), search(''), { history: 'jump first', frequent: 'jump first', queue: 'jump first' }],
    ['End with text moves the caret', key('End'), search('ab', 0), { history: null, frequent: null, queue: null }],
    ['Ctrl+End with text', key('End', { ctrlKey: true }), search('ab', 0), { history: 'jump last', frequent: 'jump last', queue: 'jump last' }],
    ['j outside', key('j'), outside, { history: 'move 1', frequent: 'move 1', queue: 'move 1' }],
    ['Ctrl+K', key('k', { ctrlKey: true }), search(''), { history: 'menu', frequent: 'menu', queue: null }],
    ['Shift+Right, nothing selected in the box', key('ArrowRight', { shiftKey: true }), search('ab', 2), { history: 'enqueue', frequent: 'enqueue', queue: null }],
    ['Shift+Right with text selected', key('ArrowRight', { shiftKey: true }), search('ab', 0, 2), { history: null, frequent: 'enqueue', queue: null }],
    ['Ctrl+C in the search box', key('c', { ctrlKey: true }), search('ab'), { history: null, frequent: 'copy', queue: null }],
    ['Ctrl+C outside', key('c', { ctrlKey: true }), outside, { history: 'copy', frequent: 'copy', queue: null }],
    ['Ctrl+P', key('p', { ctrlKey: true }), search(''), { history: 'pin', frequent: 'pin', queue: null }],
    // With text in the search box the delete keys edit the text; no entry is touched.
    ['Ctrl+Backspace in the search box', key('Backspace', { ctrlKey: true }), search('ab'), { history: null, frequent: null, queue: null }],
    ['Ctrl+Delete in the search box', key('Delete', { ctrlKey: true }), search('ab', 0), { history: null, frequent: null, queue: null }],
    ['Delete in the search box', key('Delete'), search('ab'), { history: null, frequent: null, queue: null }],
    ['Ctrl+Backspace in the empty search box', key('Backspace', { ctrlKey: true }), search(''), { history: 'delete', frequent: 'delete', queue: 'delete' }],
    ['Delete outside', key('Delete'), outside, { history: 'delete', frequent: 'delete', queue: 'delete' }],
    ['Enter', key('Enter'), search('ab'), { history: 'paste', frequent: 'paste', queue: null }],
    ['Ctrl+Enter', key('Enter', { ctrlKey: true }), search('ab'), { history: 'copy', frequent: 'copy', queue: null }],
    ['a plain letter', key('a'), search(''), { history: null, frequent: null, queue: null }],
    ['Alt+Down reorders the queue', key('ArrowDown', { altKey: true }), search('ab'), { history: null, frequent: null, queue: 'reorder 1' }],
    ['Alt+Up reorders the queue', key('ArrowUp', { altKey: true }), outside, { history: null, frequent: null, queue: 'reorder -1' }],
    ['Unidentified Down', { ...key('Unidentified'), code: 'ArrowDown' }, search('x'), { history: 'move 1', frequent: 'move 1', queue: 'move 1' }],
    ['Unidentified Shift+Enter previews', { ...key('Unidentified', { shiftKey: true }), code: 'NumpadEnter' }, search(''), { history: 'preview', frequent: 'preview', queue: 'preview' }],
    ['Unidentified Ctrl+P', { ...key('Unidentified', { ctrlKey: true }), code: 'KeyP' }, outside, { history: 'pin', frequent: 'pin', queue: null }],
  ];

  const describeAction = (a: ReturnType<typeof listKeyAction>) => {
    if (!a) return null;
    if (a.kind === 'quick') return `quick ${a.index} ${a.copy ? 'copy' : 'paste'}`;
    if (a.kind === 'move') return `move ${a.delta}`;
    if (a.kind === 'jump') return `jump ${a.to}`;
    if (a.kind === 'reorder') return `reorder ${a.delta}`;
    return a.kind;
  };

  it.each(cases)('%s', (_n, e, place, expected) => {
    for (const variant of ['history', 'frequent', 'queue'] as const) {
      expect(describeAction(listKeyAction(e, variant, place)), variant).toBe(expected[variant]);
    }
  });

  it('marks a repeated Space so that it does not restart the preview', () => {
    expect(listKeyAction({ ...key(' '), repeat: true }, 'frequent', outside)).toEqual({ kind: 'preview', repeat: true });
  });
});

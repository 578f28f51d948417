import { describe, expect, it, vi } from 'vitest';
import { bindingFromKey, displayBinding, DoubleTapTracker, type KeyPress } from '../../src/settings/binding';
import { i18n } from '../../src/i18n';

function press(code: string, mods: Partial<KeyPress> = {}, key = ''): KeyPress {
  return { key, code, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods };
}

describe('bindingFromKey', () => {
  it.each([
    ['Ctrl+Shift+V', press('KeyV', { ctrlKey: true, shiftKey: true }), 'Control+Shift+V'],
    ['Alt+C', press('KeyC', { altKey: true }), 'Alt+C'],
    ['modifier order Command, Control, Alt, Shift', press('KeyK', { shiftKey: true, altKey: true, ctrlKey: true, metaKey: true }), 'Command+Control+Alt+Shift+K'],
    ['letter from the physical key, not the layout', press('KeyZ', { ctrlKey: true }, 'y'), 'Control+Z'],
    ['digit', press('Digit7', { altKey: true }, '&'), 'Alt+7'],
    ['F9 alone', press('F9', {}, 'F9'), 'F9'],
    ['F12 with a modifier', press('F12', { shiftKey: true }), 'Shift+F12'],
    ['Escape written Esc', press('Escape', { ctrlKey: true }), 'Control+Esc'],
    ['arrow', press('ArrowUp', { altKey: true }), 'Alt+ArrowUp'],
    ['V alone records nothing', press('KeyV'), null],
    ['Space alone records nothing', press('Space'), null],
    ['a modifier key itself', press('ControlLeft', { ctrlKey: true }, 'Control'), null],
    ['an unsupported key', press('Backquote', { ctrlKey: true }), null],
    ['F13 is not a main key', press('F13', {}, 'F13'), null],
    ['a key named like an object property', press('constructor', { ctrlKey: true }), null],
  ])('%s', (_name, e, expected) => {
    expect(bindingFromKey(e)).toBe(expected);
  });
});

describe('displayBinding', () => {
  const t = i18n.getFixedT('zh-CN');
  const en = i18n.getFixedT('en-US');

  it.each([
    ['', '未设置'],
    ['DoubleAlt', '双击 Alt'],
    ['DoubleControl', '双击 Ctrl'],
    ['Control+Shift+V', 'Ctrl+Shift+V'],
    ['Command+Option+Delete', 'Win+Alt+Del'],
    ['Meta+Super+Escape', 'Win+Win+Esc'],
    ['Alt+ArrowDown', 'Alt+↓'],
    ['Shift+Backspace', 'Shift+⌫'],
    ['Control+c', 'Ctrl+C'],
    ['F9', 'F9'],
    ['Control+toString', 'Ctrl+toString'],
  ])('%j shows %j', (binding, shown) => {
    expect(displayBinding(binding, t)).toBe(shown);
  });

  it('uses the interface language for the texts', () => {
    expect(displayBinding('DoubleAlt', en)).toBe('Double-tap Alt');
    expect(displayBinding('', en)).toBe('Not set');
  });
});

describe('DoubleTapTracker', () => {
  it('recognises the same modifier twice within 400 ms, and not after', () => {
    vi.useFakeTimers();
    const tracker = new DoubleTapTracker();
    expect(tracker.press('Alt')).toBeNull();
    vi.advanceTimersByTime(399);
    expect(tracker.press('Alt')).toBe('DoubleAlt');

    expect(tracker.press('Control')).toBeNull();
    vi.advanceTimersByTime(400);
    expect(tracker.press('Control')).toBeNull();
    vi.advanceTimersByTime(100);
    expect(tracker.press('Control')).toBe('DoubleControl');
  });

  it('does not pair two different modifiers, and starts over after a double', () => {
    vi.useFakeTimers();
    const tracker = new DoubleTapTracker();
    expect(tracker.press('Alt')).toBeNull();
    expect(tracker.press('Control')).toBeNull();
    expect(tracker.press('Alt')).toBeNull();
    expect(tracker.press('Alt')).toBe('DoubleAlt');
    expect(tracker.press('Alt')).toBeNull();
  });
});

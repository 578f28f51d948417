import { describe, expect, it } from 'vitest';
import { chooseView, guessPlatform, setPlatformClass } from '../../src/platform';

describe('chooseView', () => {
  it.each([
    ['?view=settings', '', 'settings'],
    ['?a=1&view=settings', '', 'settings'],
    ['', '#/settings', 'settings'],
    ['', '#open-settings-now', 'settings'],
    ['', '', 'panel'],
    ['?view=panel', '#history', 'panel'],
    ['?view=Settings', '', 'panel'],
  ])('search %j, hash %j → %s', (search, hash, view) => {
    expect(chooseView({ search, hash })).toBe(view);
  });
});

describe('platform classes', () => {
  it.each([
    ['Win32', 'windows'],
    ['MacIntel', 'darwin'],
    ['Linux x86_64', null],
  ])('%s is guessed as %s', (s, expected) => {
    expect(guessPlatform(s)).toBe(expected);
  });

  it('sets exactly one class on the root and the body, or none for an unknown name', () => {
    setPlatformClass('windows');
    setPlatformClass('linux');
    for (const el of [document.documentElement, document.body]) {
      expect([...el.classList].filter((c) => c.startsWith('platform-'))).toEqual(['platform-linux']);
    }
    setPlatformClass('beos');
    expect([...document.body.classList].filter((c) => c.startsWith('platform-'))).toEqual([]);
  });
});

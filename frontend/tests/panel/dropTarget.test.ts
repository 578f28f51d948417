import { describe, expect, it } from 'vitest';
import { dropPlace, dropTarget } from '../../src/panel/dropTarget';
import { keyboardMenuPoint, menuPosition } from '../../src/panel/menuModel';

describe('dropTarget', () => {
  it.each([
    ['0 onto the lower half of 2 moves it to 2', 0, 2, 'after', 4, 2],
    ['0 onto the upper half of 1 changes nothing', 0, 1, 'before', 4, null],
    ['0 onto the upper half of 0 changes nothing', 0, 0, 'before', 4, null],
    ['3 onto the upper half of 0 moves it to the top', 3, 0, 'before', 4, 0],
    ['2 onto the lower half of 0 moves it to 1', 2, 0, 'after', 4, 1],
    ['1 onto the lower half of the last row moves it to the end', 1, 3, 'after', 4, 3],
    ['the last onto its own lower half changes nothing', 3, 3, 'after', 4, null],
  ] as const)('%s', (_n, dragged, row, place, count, expected) => {
    expect(dropTarget(dragged, row, place, count)).toBe(expected);
  });

  it('splits a row at its middle', () => {
    expect(dropPlace(109, 100, 20)).toBe('before');
    expect(dropPlace(110, 100, 20)).toBe('after');
  });
});

describe('context menu placement', () => {
  const view = { width: 400, height: 500 };

  it.each([
    ['inside', 100, 100, 5, { left: 100, top: 100 }],
    ['kept off the right and bottom edges', 390, 480, 5, { left: 220, top: 308 }],
    ['kept off the left and top edges', -20, 2, 4, { left: 8, top: 8 }],
  ])('%s', (_n, x, y, n, expected) => {
    expect(menuPosition(x, y, n, view)).toEqual(expected);
  });

  it('opens below the selected row, or near the centre without one', () => {
    expect(keyboardMenuPoint({ left: 10, bottom: 200 }, view)).toEqual({ x: 34, y: 204 });
    expect(keyboardMenuPoint({ left: 10, bottom: 499 }, view)).toEqual({ x: 34, y: 484 });
    expect(keyboardMenuPoint(null, view)).toEqual({ x: 110, y: 170 });
  });
});

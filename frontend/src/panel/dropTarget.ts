export type DropPlace = 'before' | 'after';

/** Pointer above the row's middle drops before it, else after it. */
export function dropPlace(clientY: number, rowTop: number, rowHeight: number): DropPlace {
  return clientY < rowTop + rowHeight / 2 ? 'before' : 'after';
}

/**
 * The position the dragged entry moves to when dropped on a row, or null when
 * nothing moves. The target is counted after the dragged entry left its place.
 */
export function dropTarget(dragged: number, row: number, place: DropPlace, count: number): number | null {
  let target = place === 'before' ? row : row + 1;
  if (dragged < target) target -= 1;
  if (target < 0 || target > count - 1 || target === dragged) return null;
  return target;
}

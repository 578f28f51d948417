// The context menu of history and favourite rows: its items and where it opens.

export interface MenuItem {
  label: string;
  /** Key name shown at the right. */
  hint: string;
  danger?: boolean;
  /** Asked through ClipService.Confirm before the action runs. */
  confirm?: string;
  onClick(): void | Promise<void>;
}

export interface MenuState {
  x: number;
  y: number;
  items: MenuItem[];
}

export const MENU_WIDTH = 180;
export const MENU_ITEM_HEIGHT = 36;
export const MENU_PADDING = 12;
export const MENU_EDGE = 8;

export function menuPosition(
  x: number,
  y: number,
  itemCount: number,
  viewport: { width: number; height: number },
  width = MENU_WIDTH,
): { left: number; top: number } {
  return {
    left: Math.max(MENU_EDGE, Math.min(x, viewport.width - width)),
    top: Math.max(MENU_EDGE, Math.min(y, viewport.height - (itemCount * MENU_ITEM_HEIGHT + MENU_PADDING))),
  };
}

/** Ctrl+K opens below the selected row, or near the window's centre when it is not visible. */
export function keyboardMenuPoint(
  row: { left: number; bottom: number } | null,
  viewport: { width: number; height: number },
): { x: number; y: number } {
  if (!row) return { x: viewport.width / 2 - 90, y: viewport.height / 2 - 80 };
  const edge = 16;
  return {
    x: Math.max(edge, Math.min(row.left + 24, viewport.width - edge)),
    y: Math.max(edge, Math.min(row.bottom + 4, viewport.height - edge)),
  };
}

export interface ClipActions {
  paste(): void;
  copy(): void;
  enqueue(): void;
  togglePin(): void;
  remove(): void;
}

type T = (key: string) => string;

export function historyMenuItems(t: T, pinned: boolean, a: ClipActions): MenuItem[] {
  return [
    { label: t('menu.pasteToApp'), hint: '↵', onClick: a.paste },
    { label: t('menu.copy'), hint: 'Ctrl+Enter / Ctrl+C', onClick: a.copy },
    { label: t('menu.addToQueue'), hint: 'Shift+→', onClick: a.enqueue },
    { label: t(pinned ? 'menu.removeFromFrequent' : 'menu.addToFrequent'), hint: 'Ctrl+P', onClick: a.togglePin },
    { label: t('common.delete'), hint: 'Del', danger: true, confirm: t('menu.confirmDelete'), onClick: a.remove },
  ];
}

export function frequentMenuItems(t: T, a: ClipActions): MenuItem[] {
  return [
    { label: t('menu.pasteToApp'), hint: '↵', onClick: a.paste },
    { label: t('menu.copy'), hint: 'Ctrl+Enter / Ctrl+C', onClick: a.copy },
    { label: t('menu.addToQueue'), hint: 'Shift+→', onClick: a.enqueue },
    {
      label: t('menu.cancelFrequent'),
      hint: 'Del',
      danger: true,
      confirm: t('menu.confirmRemoveFrequent'),
      onClick: a.togglePin,
    },
  ];
}

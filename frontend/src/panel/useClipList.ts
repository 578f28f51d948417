// History and favourites: the list core plus clip actions, clicks and the context menu.
import type { RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import type { Clip } from '../bridge/types';
import { frequentMenuItems, historyMenuItems, keyboardMenuPoint, type ClipActions } from './menuModel';
import type { PreviewSettings } from './previewSettings';
import { useClickActions } from './useClickActions';
import { useListCore } from './useListCore';

export interface ClipListActions {
  onCopy(clip: Clip): void;
  onPaste(clip: Clip): void;
  onAddToQueue(clip: Clip): void;
  /** Resolves true when the service accepted the change. */
  onPin(clip: Clip, pinned: boolean): Promise<boolean>;
  onDelete?(clip: Clip): Promise<boolean>;
}

interface Options extends ClipListActions {
  variant: 'history' | 'frequent';
  count: number;
  getItem(i: number): Clip | undefined;
  active: boolean;
  keysEnabled: boolean;
  previewSettings: PreviewSettings;
  containerRef: RefObject<HTMLElement | null>;
  scrollTo(i: number): void;
  idOf?(clip: Clip): number;
  indexOfId?(id: number): number;
}

const toSource = (c: Clip) => ({ text: c.content, id: c.id });

export function useClipList(o: Options) {
  const { t } = useTranslation();

  const actionsFor = (clip: Clip): ClipActions => ({
    paste: () => o.onPaste(clip),
    copy: () => o.onCopy(clip),
    enqueue: () => o.onAddToQueue(clip),
    togglePin: () => void o.onPin(clip, o.variant === 'history' ? !clip.pinned : false),
    remove: () => void (o.onDelete ? o.onDelete(clip) : o.onPin(clip, false)),
  });

  const menuItems = (clip: Clip) =>
    o.variant === 'history'
      ? historyMenuItems(t, clip.pinned, actionsFor(clip))
      : frequentMenuItems(t, actionsFor(clip));

  const core = useListCore<Clip>({
    ...o,
    toSource,
    onAction(action, index, clip) {
      if (!clip) return;
      const acts = actionsFor(clip);
      switch (action.kind) {
        case 'quick':
          core.setSelected(index);
          o.scrollTo(index);
          core.controller.dismiss();
          if (action.copy) acts.copy();
          else acts.paste();
          break;
        case 'menu': {
          const el = core.selectedElement();
          const view = { width: window.innerWidth, height: window.innerHeight };
          const rect = el && visibleIn(el, o.containerRef.current) ? el.getBoundingClientRect() : null;
          core.setMenu({ ...keyboardMenuPoint(rect, view), items: menuItems(clip) });
          break;
        }
        case 'enqueue':
          acts.enqueue();
          break;
        case 'copy':
          core.controller.dismiss();
          acts.copy();
          break;
        case 'paste':
          core.controller.dismiss();
          acts.paste();
          break;
        case 'pin':
          acts.togglePin();
          break;
        case 'delete':
          acts.remove();
          break;
        default:
          break;
      }
    },
  });

  const clicks = useClickActions<Clip>(o.onCopy, o.onPaste);

  const rowHandlers = (i: number, clip: Clip) => ({
    onMouseEnter: (e: React.MouseEvent<HTMLDivElement>) => core.enterRow(i, clip, e.currentTarget),
    onMouseLeave: core.leaveRow,
    onClick: () => {
      core.setSelected(i);
      clicks.click(clip);
    },
    onDoubleClick: () => clicks.doubleClick(clip),
    onContextMenu: (e: React.MouseEvent<HTMLDivElement>) => {
      e.preventDefault();
      core.setSelected(i);
      core.setMenu({ x: e.clientX, y: e.clientY, items: menuItems(clip) });
    },
  });

  return { ...core, rowHandlers };
}

function visibleIn(el: Element, container: Element | null): boolean {
  if (!container) return false;
  const r = el.getBoundingClientRect();
  const c = container.getBoundingClientRect();
  return r.bottom > c.top && r.top < c.bottom;
}

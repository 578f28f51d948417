// What the three lists share: the selection, the hover lock after keyboard
// moves, the preview controller, the list keys and the context-menu state.
import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { ClipService } from '../bridge/services';
import { isSearchInput, isTextField, SEARCH_INPUT_CLASS } from '../lib/dom';
import { KeyPriority, useKeyHandler } from '../lib/keyDispatch';
import { keyPlace, listKeyAction, type ListAction, type ListVariant } from './keys';
import type { MenuState } from './menuModel';
import { PreviewController, type PreviewPort, type PreviewSource, type PreviewTarget } from './previewController';
import type { PreviewSettings } from './previewSettings';

export const HOVER_LOCK_MS = 220;

export const listboxId = (variant: ListVariant) => `${variant}-listbox`;
export const optionId = (variant: ListVariant, i: number) => `${variant}-option-${i}`;
/** Row height used to turn the list's height into a page of rows. */
const PAGE_ROW_HEIGHT = 38;

const previewPort: PreviewPort = {
  showById: (id, top, height) => ClipService.showHoverPreviewByID(id, top, height),
  showText: (text, top, height) => ClipService.showHoverPreview(text, top, height),
  hide: () => ClipService.hideHoverPreview(),
};

export interface ListCoreOptions<T> {
  variant: ListVariant;
  count: number;
  getItem(i: number): T | undefined;
  toSource(item: T): PreviewSource;
  /** The list's tab is active. */
  active: boolean;
  /** Further conditions for the list keys (rows present, queue enabled, ...). */
  keysEnabled: boolean;
  previewSettings: PreviewSettings;
  containerRef: RefObject<HTMLElement | null>;
  /** Brings row i into view after a keyboard move. */
  scrollTo(i: number): void;
  /**
   * The identity of an entry: when given, the selection follows its entry
   * when rows above it come or go (a copy arriving while the panel is open).
   */
  idOf?(item: T): number;
  indexOfId?(id: number): number;
  /** Runs a list action other than move and preview; the item may be missing (placeholder). */
  onAction(action: ListAction, index: number, item: T | undefined): void;
}

export function useListCore<T>(o: ListCoreOptions<T>) {
  const [selected, setSelectedState] = useState(0);
  const selectedRef = useRef(0);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const lastKeyMove = useRef(-Infinity);
  const opts = useRef(o);
  opts.current = o;

  const controller = useMemo(() => new PreviewController(previewPort, o.previewSettings), []);

  const selectedId = useRef<number | undefined>(undefined);

  const setSelected = useCallback((i: number) => {
    selectedRef.current = i;
    const item = opts.current.getItem(i);
    selectedId.current = item === undefined ? undefined : opts.current.idOf?.(item);
    setSelectedState(i);
  }, []);

  // After every render: when another entry now sits at the selected position,
  // move the selection to where the selected entry went.
  useEffect(() => {
    const { idOf, indexOfId, getItem } = opts.current;
    if (!idOf || !indexOfId) return;
    const item = getItem(selectedRef.current);
    const id = item === undefined ? undefined : idOf(item);
    if (id === selectedId.current) return;
    const moved = selectedId.current === undefined ? -1 : indexOfId(selectedId.current);
    if (moved >= 0) {
      selectedRef.current = moved;
      setSelectedState(moved);
    } else selectedId.current = id;
  });

  const selectedElement = useCallback(
    (): Element | null => opts.current.containerRef.current?.querySelector('.clip-row.selected') ?? null,
    [],
  );

  const selectedTarget = useCallback((): PreviewTarget | null => {
    const item = opts.current.getItem(selectedRef.current);
    return item === undefined ? null : { source: opts.current.toSource(item), element: selectedElement() };
  }, [selectedElement]);

  useEffect(() => controller.setSettings(o.previewSettings), [controller, o.previewSettings]);

  // The search box names the active list and its selected row, so a screen
  // reader announces each move while the focus stays in the box.
  useEffect(() => {
    if (!o.active) return;
    const box = document.querySelector<HTMLInputElement>(`.${SEARCH_INPUT_CLASS}`);
    if (!box) return;
    box.setAttribute('aria-controls', listboxId(o.variant));
    const row = document.getElementById(optionId(o.variant, selected));
    if (row) box.setAttribute('aria-activedescendant', row.id);
    else box.removeAttribute('aria-activedescendant');
  });

  // Leaving the tab dismisses; so does the list going away.
  const wasActive = useRef(o.active);
  useEffect(() => {
    if (wasActive.current && !o.active) controller.dismiss();
    wasActive.current = o.active;
  }, [controller, o.active]);
  useEffect(() => () => controller.dismiss(), [controller]);

  useEffect(() => {
    controller.onSelectionChange(selectedTarget);
  }, [controller, selected, selectedTarget]);

  useEffect(() => {
    if (o.count > 0 && selectedRef.current > o.count - 1) setSelected(o.count - 1);
    else if (o.count === 0 && selectedRef.current !== 0) setSelected(0);
  }, [o.count, setSelected]);

  const moveTo = (target: number) => {
    const count = opts.current.count;
    if (count === 0) return;
    const i = Math.min(count - 1, Math.max(0, target));
    lastKeyMove.current = Date.now();
    setSelected(i);
    opts.current.scrollTo(i);
  };
  const pageRows = () =>
    Math.max(1, Math.floor((opts.current.containerRef.current?.clientHeight ?? 0) / PAGE_ROW_HEIGHT) - 1);
  const jump = (to: 'pageUp' | 'pageDown' | 'first' | 'last') => {
    const at = selectedRef.current;
    const target = { pageUp: at - pageRows(), pageDown: at + pageRows(), first: 0, last: opts.current.count - 1 }[to];
    moveTo(target);
  };

  useKeyHandler(
    KeyPriority.list,
    (e) => {
      const action = listKeyAction(e, opts.current.variant, keyPlace(e, isSearchInput, isTextField));
      if (!action) return false;
      if (action.kind === 'move') moveTo(selectedRef.current + action.delta);
      else if (action.kind === 'jump') jump(action.to);
      else if (action.kind === 'preview') {
        if (!action.repeat) controller.onSpaceDown(selectedTarget);
      } else {
        const index = action.kind === 'quick' ? action.index : selectedRef.current;
        if (action.kind === 'quick' && index >= opts.current.count) return true;
        opts.current.onAction(action, index, opts.current.getItem(index));
      }
      return true;
    },
    o.active && o.keysEnabled && menu === null,
  );

  useEffect(() => {
    if (!o.active) return;
    // The held preview ends with the release of Space, or of Enter or Shift after Shift+Enter.
    const onUp = (e: KeyboardEvent) => {
      if (e.key === ' ' || e.key === 'Enter' || e.key === 'Shift') controller.onSpaceUp();
    };
    window.addEventListener('keyup', onUp);
    return () => window.removeEventListener('keyup', onUp);
  }, [controller, o.active]);

  /** Pointer entered row i: select it unless the keyboard just moved, and tell the preview. */
  const enterRow = (i: number, item: T, element: Element | null) => {
    if (Date.now() - lastKeyMove.current >= HOVER_LOCK_MS) setSelected(i);
    controller.onItemEnter(opts.current.toSource(item), element);
  };
  const leaveRow = () => controller.onItemLeave();

  return { selected, setSelected, selectedElement, controller, menu, setMenu, enterRow, leaveRow };
}

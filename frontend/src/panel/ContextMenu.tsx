import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ClipService } from '../bridge/services';
import { cx } from '../lib/cx';
import { SEARCH_INPUT_CLASS } from '../lib/dom';
import { KeyPriority, useKeyHandler } from '../lib/keyDispatch';
import { menuPosition, type MenuItem, type MenuState } from './menuModel';

const POINTER_SLACK = 4;

export function ContextMenu({ menu, onClose }: { menu: MenuState; onClose(): void }) {
  const { t } = useTranslation();
  const [active, setActive] = useState(0);
  const ref = useRef<HTMLDivElement>(null);
  // After keyboard use the pointer must travel a little before it takes the highlight back.
  const keyboardAnchor = useRef<{ x: number; y: number } | null | 'armed'>(null);
  const busy = useRef(false);
  const n = menu.items.length;

  // The menu takes the focus while open and gives it back to the search box on every way out.
  useEffect(() => {
    ref.current?.focus();
    return () => document.querySelector<HTMLInputElement>(`.${SEARCH_INPUT_CLASS}`)?.focus();
  }, []);

  // Items never wrap: the menu is as wide as its longest item, and placed by that width.
  const [width, setWidth] = useState<number | undefined>(undefined);
  useLayoutEffect(() => setWidth(ref.current?.offsetWidth || undefined), [menu.items]);

  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) onClose();
    };
    const onBlur = () => onClose();
    document.addEventListener('mousedown', onDown, true);
    window.addEventListener('blur', onBlur);
    return () => {
      document.removeEventListener('mousedown', onDown, true);
      window.removeEventListener('blur', onBlur);
    };
  }, [onClose]);

  const activate = async (item: MenuItem | undefined) => {
    if (!item || busy.current) return;
    if (item.confirm) {
      busy.current = true;
      const ok = await ClipService.confirm(t('common.confirm'), item.confirm, t('common.ok')).catch(() => false);
      busy.current = false;
      if (!ok) return;
    }
    onClose();
    await item.onClick();
  };

  const moveBy = (d: 1 | -1) => {
    keyboardAnchor.current = 'armed';
    setActive((i) => (i + d + n) % n);
  };

  useKeyHandler(KeyPriority.menu, (e) => {
    const k = e.key;
    if (k === 'Escape' || (e.ctrlKey && (k === 'k' || k === 'K'))) {
      onClose();
      return true;
    }
    if (k === 'ArrowDown' || (k === 'j' && !e.ctrlKey && !e.altKey)) {
      moveBy(1);
      return true;
    }
    if (k === 'ArrowUp' || (k === 'k' && !e.ctrlKey && !e.altKey)) {
      moveBy(-1);
      return true;
    }
    if (k === 'Enter') {
      void activate(menu.items[active]);
      return true;
    }
    return ['ArrowLeft', 'ArrowRight', 'Tab', 'Home', 'End'].includes(k);
  });

  const onPointer = (i: number, e: React.MouseEvent) => {
    const anchor = keyboardAnchor.current;
    if (anchor === 'armed') {
      keyboardAnchor.current = { x: e.clientX, y: e.clientY };
      return;
    }
    if (anchor && Math.hypot(e.clientX - anchor.x, e.clientY - anchor.y) <= POINTER_SLACK) return;
    keyboardAnchor.current = null;
    setActive(i);
  };

  const pos = menuPosition(menu.x, menu.y, n, { width: window.innerWidth, height: window.innerHeight }, width);
  return (
    <div
      ref={ref}
      className="context-menu no-drag"
      role="menu"
      tabIndex={-1}
      aria-activedescendant={`context-menu-item-${active}`}
      style={{ left: pos.left, top: pos.top }}
      onContextMenu={(e) => e.preventDefault()}
    >
      {menu.items.map((item, i) => (
        <button
          key={item.label + i}
          id={`context-menu-item-${i}`}
          type="button"
          role="menuitem"
          tabIndex={-1}
          className={cx('context-menu-item', i === active && 'active', item.danger && 'danger')}
          onMouseMove={(e) => onPointer(i, e)}
          onClick={() => void activate(item)}
        >
          <span className="context-menu-label">{item.label}</span>
          <span className="context-menu-hint">{item.hint}</span>
        </button>
      ))}
    </div>
  );
}

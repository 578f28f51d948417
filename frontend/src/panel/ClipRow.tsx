import { forwardRef, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { cx } from '../lib/cx';
import { formatClipTime, highlightParts } from './rowText';

export interface ClipRowProps {
  /** The option's id, named by the search box's aria-activedescendant. */
  id?: string;
  text: string;
  /** Re-cuts the text for the width the row really gives it, with a text measurer. */
  fit?(width: number, measure: (s: string) => number): string;
  keyword?: string;
  /** 1-based position, queue rows only. */
  position?: number;
  /** Shortcut badge number 1..9. */
  badge?: number;
  next?: boolean;
  pinnedTag?: boolean;
  sensitive?: boolean;
  createdAt?: number;
  selected?: boolean;
  clickable?: boolean;
  queue?: boolean;
  flash?: boolean;
  className?: string;
  trailing?: ReactNode;
  onMouseEnter?(e: React.MouseEvent<HTMLDivElement>): void;
  onMouseLeave?(): void;
  onClick?(): void;
  onDoubleClick?(): void;
  onContextMenu?(e: React.MouseEvent<HTMLDivElement>): void;
  onDragOver?(e: React.DragEvent<HTMLDivElement>): void;
  onDrop?(e: React.DragEvent<HTMLDivElement>): void;
  onDragLeave?(e: React.DragEvent<HTMLDivElement>): void;
}

export const ClipRow = forwardRef<HTMLDivElement, ClipRowProps>(function ClipRow(p, ref) {
  const { t } = useTranslation();
  const time = p.createdAt !== undefined ? formatClipTime(p.createdAt) : null;
  const text = useFittedText(p.text, p.fit);
  const parts = p.keyword ? highlightParts(text.value, p.keyword) : [{ text: text.value, match: false }];
  return (
    <div
      ref={ref}
      id={p.id}
      role="option"
      aria-selected={p.selected ?? false}
      className={cx(
        'clip-row',
        p.selected && 'selected',
        p.next && 'next',
        p.clickable && 'clickable',
        p.queue && 'queue-review-item',
        p.flash && 'compact-item-flash',
        p.className,
      )}
      onMouseEnter={p.onMouseEnter}
      onMouseLeave={p.onMouseLeave}
      onClick={p.onClick}
      onDoubleClick={p.onDoubleClick}
      onContextMenu={p.onContextMenu}
      onDragOver={p.onDragOver}
      onDrop={p.onDrop}
      onDragLeave={p.onDragLeave}
    >
      {p.position !== undefined && <span className="row-index">{p.position}</span>}
      <span className="row-text" ref={text.ref}>
        {parts.map((part, i) =>
          part.match ? (
            <mark key={i} className="search-highlight">
              {part.text}
            </mark>
          ) : (
            <span key={i}>{part.text}</span>
          ),
        )}
      </span>
      <span className="row-meta">
        {p.badge !== undefined && <span className="shortcut-badge">Ctrl+{p.badge}</span>}
        {p.next && <span className="tag tag-next">{t('common.next')}</span>}
        {p.pinnedTag && <span className="tag tag-pinned">{t('common.frequent')}</span>}
        {p.sensitive && <span className="tag tag-sensitive">{t('common.sensitive')}</span>}
        {time && (
          <time className="row-time" dateTime={time.iso}>
            {time.label}
          </time>
        )}
      </span>
      {p.trailing}
    </div>
  );
});

let measureContext: CanvasRenderingContext2D | null | undefined;
// Matches are drawn bold; this much room is kept for them.
const BOLD_SLACK = 0.9;

/** The row text re-cut after layout to the width its element really has. */
function useFittedText(text: string, fit: ClipRowProps['fit']) {
  const ref = useRef<HTMLSpanElement>(null);
  const [fitted, setFitted] = useState<{ from: string; value: string } | null>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!fit || !el || el.clientWidth === 0) return;
    if (measureContext === undefined) measureContext = document.createElement('canvas').getContext?.('2d') ?? null;
    const ctx = measureContext;
    if (!ctx) return;
    ctx.font = getComputedStyle(el).font;
    const value = fit(el.clientWidth * BOLD_SLACK, (s) => ctx.measureText(s).width);
    setFitted((cur) => (cur?.from === text && cur.value === value ? cur : { from: text, value }));
  }, [text, fit]);
  return { ref, value: fit && fitted?.from === text ? fitted.value : text };
}

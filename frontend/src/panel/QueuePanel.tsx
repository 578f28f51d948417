import { GripVertical, Inbox, LogOut, Trash2, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { QueueItemDTO } from '../bridge/types';
import { EmptyState } from '../app/EmptyState';
import { cx } from '../lib/cx';
import { ClipRow } from './ClipRow';
import { dropPlace, dropTarget, type DropPlace } from './dropTarget';
import type { PreviewSettings } from './previewSettings';
import { listboxId, optionId, useListCore } from './useListCore';

export const QUEUE_PREVIEW_LENGTH = 80;
export const DRAG_PREVIEW_LENGTH = 36;
export const QUEUE_PASTE_KEY = 'Ctrl+V';

export interface QueuePanelProps {
  enabled: boolean;
  nextIndex: number;
  items: QueueItemDTO[];
  openToken: number;
  flashItemId: number | null;
  previewSettings: PreviewSettings;
  previewActive: boolean;
  onToggle(on: boolean): void;
  onRemove(position: number): void;
  onMove(from: number, to: number): void;
  preview(text: string, n: number): string;
}

type Over = { row: number; place: DropPlace } | 'delete' | null;

export function QueuePanel(p: QueuePanelProps) {
  const { t } = useTranslation();
  const scrollRef = useRef<HTMLDivElement>(null);
  const rowRefs = useRef(new Map<number, HTMLDivElement>());
  const [dragged, setDragged] = useState<number | null>(null);
  const [over, setOver] = useState<Over>(null);
  const dragImage = useRef<HTMLElement | null>(null);

  const core = useListCore<QueueItemDTO>({
    variant: 'queue',
    count: p.items.length,
    getItem: (i) => p.items[i],
    toSource: (item) => ({ text: item.content }),
    active: p.previewActive,
    keysEnabled: p.enabled && p.items.length > 0,
    previewSettings: p.previewSettings,
    containerRef: scrollRef,
    scrollTo: (i) => rowRefs.current.get(i)?.scrollIntoView?.({ block: 'nearest' }),
    onAction: (action, index, item) => {
      if (action.kind === 'delete' && item) p.onRemove(index);
      if (action.kind === 'reorder') {
        const to = index + action.delta;
        if (to < 0 || to >= p.items.length) return;
        p.onMove(index, to);
        core.setSelected(to);
      }
    },
  });
  const { setSelected } = core;

  const firstToken = useRef(p.openToken);
  useEffect(() => {
    if (p.openToken !== firstToken.current) setSelected(0);
  }, [p.openToken, setSelected]);

  const endDrag = () => {
    setDragged(null);
    setOver(null);
    dragImage.current?.remove();
    dragImage.current = null;
  };
  useEffect(() => () => dragImage.current?.remove(), []);

  const onDragStart = (e: React.DragEvent, index: number, item: QueueItemDTO) => {
    setDragged(index);
    e.dataTransfer.effectAllowed = 'move';
    e.dataTransfer.setData('text/plain', String(index));
    const ghost = document.createElement('div');
    ghost.className = 'queue-drag-preview';
    ghost.textContent = p.preview(item.content, DRAG_PREVIEW_LENGTH);
    document.body.appendChild(ghost);
    dragImage.current = ghost;
    e.dataTransfer.setDragImage?.(ghost, 16, ghost.offsetHeight / 2);
  };

  const onRowDragOver = (e: React.DragEvent<HTMLDivElement>, row: number) => {
    if (dragged === null) return;
    e.preventDefault();
    const rect = e.currentTarget.getBoundingClientRect();
    const place = dropPlace(e.clientY, rect.top, rect.height);
    setOver((o) => (o !== null && o !== 'delete' && o.row === row && o.place === place ? o : { row, place }));
  };

  const onRowDrop = (e: React.DragEvent<HTMLDivElement>, row: number) => {
    e.preventDefault();
    if (dragged !== null) {
      const rect = e.currentTarget.getBoundingClientRect();
      const to = dropTarget(dragged, row, dropPlace(e.clientY, rect.top, rect.height), p.items.length);
      if (to !== null) p.onMove(dragged, to);
    }
    endDrag();
  };

  const onDeleteDrop = (e: React.DragEvent) => {
    e.preventDefault();
    if (dragged !== null) p.onRemove(dragged);
    endDrag();
  };

  if (!p.enabled || p.items.length === 0) {
    return (
      <div className="queue-panel">
        {!p.enabled ? (
          <EmptyState
            icon={Inbox}
            title={t('queuePanel.disabledTitle')}
            hint={t('queuePanel.disabledHint', { key: QUEUE_PASTE_KEY })}
            action={{ label: t('queuePanel.enable'), onClick: () => p.onToggle(true) }}
          />
        ) : (
          <EmptyState
            icon={Inbox}
            title={t('queuePanel.emptyTitle')}
            hint={t('queuePanel.emptyHint', { key: QUEUE_PASTE_KEY })}
          />
        )}
        {p.enabled && <QueueFooter count={0} onExit={() => p.onToggle(false)} />}
      </div>
    );
  }

  return (
    <div className="queue-panel list-area" onMouseLeave={core.leaveRow}>
      <div
        ref={scrollRef}
        id={listboxId('queue')}
        className="list-scroll list-plain"
        role="listbox"
        aria-label={t('common.queue')}
      >
        {p.items.map((item, i) => {
          const place = over !== null && over !== 'delete' && over.row === i ? over.place : null;
          return (
            <div className="list-slot-static" key={`queue-${item.id}-${i}`}>
              <ClipRow
                ref={(el) => {
                  if (el) rowRefs.current.set(i, el);
                  else rowRefs.current.delete(i);
                }}
                id={optionId('queue', i)}
                text={p.preview(item.content, QUEUE_PREVIEW_LENGTH)}
                position={item.index + 1}
                next={item.index === p.nextIndex}
                selected={i === core.selected}
                queue
                flash={p.flashItemId !== null && item.id === p.flashItemId}
                className={cx(place && `drop-${place}`, dragged === i && 'dragging')}
                onMouseEnter={(e) => core.enterRow(i, item, e.currentTarget)}
                onMouseLeave={core.leaveRow}
                onClick={() => setSelected(i)}
                onDragOver={(e) => onRowDragOver(e, i)}
                onDrop={(e) => onRowDrop(e, i)}
                trailing={
                  <span className="queue-row-actions">
                    <span
                      className="queue-grip no-drag"
                      draggable
                      title={t('queuePanel.dragToReorder')}
                      aria-keyshortcuts="Alt+ArrowUp Alt+ArrowDown"
                      onDragStart={(e) => onDragStart(e, i, item)}
                      onDragEnd={endDrag}
                    >
                      <GripVertical size={14} />
                    </span>
                    <button
                      type="button"
                      className="icon-btn queue-remove"
                      title={t('queuePanel.remove')}
                      aria-label={t('queuePanel.remove')}
                      onClick={(e) => {
                        e.stopPropagation();
                        p.onRemove(i);
                      }}
                    >
                      <X size={14} />
                    </button>
                  </span>
                }
              />
            </div>
          );
        })}
      </div>
      {dragged !== null ? (
        <div
          className={cx('queue-footer', 'queue-drop-zone', over === 'delete' && 'over')}
          onDragOver={(e) => {
            e.preventDefault();
            setOver('delete');
          }}
          onDragLeave={() => setOver(null)}
          onDrop={onDeleteDrop}
        >
          <Trash2 size={14} />
          <span>{t('queuePanel.dropToDelete')}</span>
        </div>
      ) : (
        <QueueFooter count={p.items.length} onExit={() => p.onToggle(false)} />
      )}
    </div>
  );
}

function QueueFooter({ count, onExit }: { count: number; onExit(): void }) {
  const { t } = useTranslation();
  return (
    <div className="queue-footer">
      <span className="queue-count">
        <span className="queue-count-number">{count}</span> {t('queuePanel.queuedLabel')}
      </span>
      {count > 0 && <span className="queue-paste-next">{t('queuePanel.pasteNext', { key: QUEUE_PASTE_KEY })}</span>}
      <button type="button" className="btn btn-ghost queue-exit" onClick={onExit}>
        <LogOut size={14} />
        {t('queuePanel.exit')}
      </button>
    </div>
  );
}

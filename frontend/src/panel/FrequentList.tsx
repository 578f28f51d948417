import { Star } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import type { Clip } from '../bridge/types';
import { EmptyState } from '../app/EmptyState';
import { ClipRow } from './ClipRow';
import { ContextMenu } from './ContextMenu';
import type { PreviewSettings } from './previewSettings';
import { useClipList, type ClipListActions } from './useClipList';
import { listboxId, optionId } from './useListCore';

export const FREQUENT_PREVIEW_LENGTH = 72;

export interface FrequentListProps extends ClipListActions {
  items: Clip[];
  openToken: number;
  previewSettings: PreviewSettings;
  previewActive: boolean;
  preview(text: string, n: number): string;
}

export function FrequentList(p: FrequentListProps) {
  const { t } = useTranslation();
  const scrollRef = useRef<HTMLDivElement>(null);
  const rowRefs = useRef(new Map<number, HTMLDivElement>());

  const list = useClipList({
    ...p,
    variant: 'frequent',
    count: p.items.length,
    getItem: (i) => p.items[i],
    active: p.previewActive,
    keysEnabled: true,
    containerRef: scrollRef,
    scrollTo: (i) => rowRefs.current.get(i)?.scrollIntoView?.({ block: 'nearest' }),
  });
  const { setSelected, setMenu, controller } = list;

  useEffect(() => setSelected(0), [p.items, setSelected]);

  const firstToken = useRef(p.openToken);
  useEffect(() => {
    if (p.openToken === firstToken.current) return;
    setSelected(0);
    setMenu(null);
    controller.dismiss();
    if (scrollRef.current) scrollRef.current.scrollTop = 0;
  }, [p.openToken, setSelected, setMenu, controller]);

  if (p.items.length === 0) {
    return <EmptyState icon={Star} title={t('frequentPanel.emptyTitle')} hint={t('frequentPanel.emptyHint')} />;
  }
  return (
    <div className="list-area" onMouseLeave={list.leaveRow}>
      <div
        ref={scrollRef}
        id={listboxId('frequent')}
        className="list-scroll list-plain"
        role="listbox"
        aria-label={t('common.frequent')}
      >
        {p.items.map((clip, i) => (
          <div className="list-slot-static" key={`clip-${clip.id}`}>
            <ClipRow
              ref={(el) => {
                if (el) rowRefs.current.set(i, el);
                else rowRefs.current.delete(i);
              }}
              id={optionId('frequent', i)}
              text={p.preview(clip.content, FREQUENT_PREVIEW_LENGTH)}
              badge={i < 9 ? i + 1 : undefined}
              sensitive={clip.isSensitive}
              selected={i === list.selected}
              clickable
              {...list.rowHandlers(i, clip)}
            />
          </div>
        ))}
      </div>
      {list.menu && <ContextMenu menu={list.menu} onClose={() => setMenu(null)} />}
    </div>
  );
}

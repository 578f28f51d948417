import { useVirtualizer } from '@tanstack/react-virtual';
import { Clock, Search } from 'lucide-react';
import { useCallback, useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { onHistoryChanged, onPanelShown } from '../bridge/events';
import { EmptyState } from '../app/EmptyState';
import { cx } from '../lib/cx';
import { afterFrames } from '../lib/dom';
import { BLOCK } from './historyPager';
import { ClipRow } from './ClipRow';
import { userErrorText } from '../bridge/transport';
import { fitSnippet } from './rowText';
import { searchWords } from './searchQuery';
import { ContextMenu } from './ContextMenu';
import type { Clip } from '../bridge/types';
import type { PreviewSettings } from './previewSettings';
import { useClipList, type ClipListActions } from './useClipList';
import { listboxId, optionId } from './useListCore';
import type { DeleteView } from './usePanelActions';
import { useHistoryPager } from './useHistoryPager';

export const ROW_HEIGHT = 38;
export const PREVIEW_LENGTH = 72;

export interface HistoryListProps extends Omit<ClipListActions, 'onDelete'> {
  onDelete(clip: Clip, view: DeleteView): void;
  keyword: string;
  previewSettings: PreviewSettings;
  openToken: number;
  /** The history tab is active. */
  previewActive: boolean;
  preview(text: string, keyword: string, n: number): string;
  /** A suggested spelling was chosen: it becomes the search's text. */
  onSuggestion(text: string): void;
}

export function HistoryList(p: HistoryListProps) {
  const { t, i18n } = useTranslation();
  const pager = useHistoryPager(p.keyword);
  const scrollRef = useRef<HTMLDivElement>(null);
  const panelOpen = useRef(false);
  const atTop = useRef(true);
  const reloadPending = useRef(false);
  const active = useRef(p.previewActive);
  active.current = p.previewActive;
  const keyword = useRef(p.keyword);
  keyword.current = p.keyword;

  const virtualizer = useVirtualizer({
    count: pager.total,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 6,
    getItemKey: (i) => {
      const c = pager.getItem(i);
      return c ? `clip-${c.id}` : `pending-${i}`;
    },
  });

  const list = useClipList({
    ...p,
    variant: 'history',
    count: pager.total,
    getItem: (i) => pager.getItem(i),
    active: p.previewActive,
    keysEnabled: pager.total > 0,
    containerRef: scrollRef,
    scrollTo: (i) => virtualizer.scrollToIndex(i, { align: 'center' }),
    idOf: (clip) => clip.id,
    indexOfId: (id) => pager.getItemIndexById(id),
    onDelete: async (clip) => {
      p.onDelete(clip, {
        hide: () => void pager.hide(clip.id),
        restore: () => {
          pager.unhide(clip.id);
          void pager.reload();
        },
        done: () => pager.unhide(clip.id),
      });
      return true;
    },
    onPin: async (clip, pinned) => {
      const ok = await p.onPin(clip, pinned);
      if (ok) pager.patchItemById(clip.id, { pinned });
      return ok;
    },
  });
  const { setSelected, setMenu, controller } = list;

  const runPendingReload = useCallback((): Promise<void> | undefined => {
    if (!reloadPending.current) return undefined;
    reloadPending.current = false;
    return pager.reload();
  }, [pager]);

  const scrollToTop = useCallback(() => {
    virtualizer.scrollToOffset(0);
    if (scrollRef.current) scrollRef.current.scrollTop = 0;
  }, [virtualizer]);

  // New entries never move rows under a user who scrolled down or cannot see the list.
  useEffect(
    () =>
      onHistoryChanged(() => {
        if (!panelOpen.current || !active.current || !atTop.current) reloadPending.current = true;
        else pager.reload();
      }),
    [pager],
  );

  const resetView = useCallback(() => {
    atTop.current = true;
    setSelected(0);
    setMenu(null);
  }, [setSelected, setMenu]);

  // The rows are asked for with the show itself, not after a render and a
  // frame: the window is already mapped and the list laid out, so the answer
  // paints in the next frame.
  useEffect(
    () =>
      onPanelShown((shown) => {
        if (!shown) {
          panelOpen.current = false;
          reloadPending.current = true;
          return;
        }
        panelOpen.current = true;
        resetView();
        if (active.current) controller.dismiss();
        if (!pager.opened) {
          void pager.reset(keyword.current).then(() => pager.loadRange(0, BLOCK - 1));
          return;
        }
        scrollToTop();
        // Copies made while hidden come in above the row selected now, and the
        // selection would follow that row down: the show selects the new top.
        void runPendingReload()?.then(() => {
          if (panelOpen.current) setSelected(0);
        });
        void pager.loadRange(0, BLOCK - 1);
      }),
    [controller, pager, resetView, scrollToTop, runPendingReload, setSelected],
  );

  // The tab becoming active again.
  const wasActive = useRef(p.previewActive);
  useEffect(() => {
    const became = p.previewActive && !wasActive.current;
    wasActive.current = p.previewActive;
    if (!became) return;
    resetView();
    controller.dismiss();
    return afterFrames(2, () => {
      scrollToTop();
      void runPendingReload();
    });
  }, [p.previewActive, controller, resetView, scrollToTop, runPendingReload]);

  const firstKeyword = useRef(true);
  useEffect(() => {
    if (firstKeyword.current) {
      firstKeyword.current = false;
      return;
    }
    setSelected(0);
    atTop.current = true;
    scrollToTop();
    reloadPending.current = false;
  }, [p.keyword, setSelected, scrollToTop]);

  const range = virtualizer.range;
  const rangeStart = range?.startIndex ?? -1;
  const rangeEnd = range?.endIndex ?? -1;
  useEffect(() => {
    if (p.openToken === 0 || rangeStart < 0 || rangeEnd < rangeStart) return;
    void pager.loadRange(rangeStart, rangeEnd);
  }, [pager, p.openToken, rangeStart, rangeEnd]);

  const onScroll = () => {
    if (!active.current) return;
    const top = (scrollRef.current?.scrollTop ?? 0) <= 0;
    const reached = top && !atTop.current;
    atTop.current = top;
    if (reached) void runPendingReload();
  };

  // Only words are highlighted: filters and a pattern are not text.
  const words = searchWords(p.keyword);
  const failure = pager.error !== null ? userErrorText(pager.error, t('search.failed')) : null;
  let body: React.ReactNode;
  if (!pager.loadedInitial && pager.loading) {
    body = <div className="list-loading">{t('common.loading')}</div>;
  } else if (failure !== null && pager.total === 0) {
    body = (
      <div className="search-notice error" role="alert">
        {failure}
      </div>
    );
  } else if (pager.loadedInitial && pager.total === 0) {
    body = p.keyword.trim() ? (
      <>
        <EmptyState icon={Search} title={t('historyPanel.noMatchTitle')} hint={t('historyPanel.noMatchHint')} />
        {pager.suggestions.length > 0 && (
          <div className="search-suggestions">
            <span>{t('search.didYouMean')}</span>
            {pager.suggestions.map((s) => (
              <button key={s} type="button" className="search-suggestion" onClick={() => p.onSuggestion(s)}>
                {s}
              </button>
            ))}
          </div>
        )}
      </>
    ) : (
      <EmptyState icon={Clock} title={t('historyPanel.emptyTitle')} hint={t('historyPanel.emptyHint')} />
    );
  }
  // Above the rows: why the search failed (the rows are an earlier one's),
  // or how far a pattern looked.
  const notice =
    body !== undefined
      ? null
      : (failure ??
        (pager.patternChecked !== null
          ? t('search.patternChecked', {
              count: pager.patternChecked,
              shown: pager.patternChecked.toLocaleString(i18n.language),
            })
          : null));

  return (
    <div className="list-area" onMouseLeave={list.leaveRow}>
      {body === undefined && p.keyword.trim() !== '' && (
        <div className="match-count" aria-live="polite">
          {t('historyPanel.matchCount', {
            count: pager.total,
            shown: matchCountText(pager.total, pager.totalCapped, i18n.language),
          })}
        </div>
      )}
      {notice && (
        <div className={cx('search-notice', failure && 'error')} role={failure ? 'alert' : 'status'}>
          {notice}
        </div>
      )}
      {body}
      <div
        ref={scrollRef}
        id={listboxId('history')}
        className="list-scroll"
        role="listbox"
        aria-label={t('common.history')}
        onScroll={onScroll}
        hidden={body !== undefined}
      >
        <div className="list-inner" style={{ height: virtualizer.getTotalSize() }}>
          {virtualizer.getVirtualItems().map((v) => {
            const clip = pager.getItem(v.index);
            return (
              <div
                key={v.key}
                className="list-slot"
                style={{ height: v.size, transform: `translateY(${v.start}px)` }}
                data-index={v.index}
              >
                {clip ? (
                  <ClipRow
                    id={optionId('history', v.index)}
                    text={p.preview(clip.content, words, PREVIEW_LENGTH)}
                    fit={words ? (width, measure) => fitSnippet(clip.content, words, PREVIEW_LENGTH, width, measure) : undefined}
                    keyword={words}
                    badge={v.index < 9 ? v.index + 1 : undefined}
                    pinnedTag={clip.pinned}
                    sensitive={clip.isSensitive}
                    createdAt={clip.createdAt}
                    selected={v.index === list.selected}
                    clickable
                    {...list.rowHandlers(v.index, clip)}
                  />
                ) : (
                  <div className="clip-row placeholder">
                    <span className="row-text muted">…</span>
                  </div>
                )}
              </div>
            );
          })}
        </div>
      </div>
      {list.menu && <ContextMenu menu={list.menu} onClose={() => setMenu(null)} />}
    </div>
  );
}

/**
 * The number of matches; a capped count shows as its round thousands and a
 * "+" ("1,000+"), since the exact cap depends on how far the list has paged.
 */
export function matchCountText(total: number, capped: boolean, language: string): string {
  if (!capped) return total.toLocaleString(language);
  const shown = total >= 1000 ? Math.floor(total / 1000) * 1000 : total;
  return `${shown.toLocaleString(language)}+`;
}

import { useEffect, useMemo, useReducer } from 'react';
import { ClipService } from '../bridge/services';
import { HistoryPager } from './historyPager';

/**
 * One pager per list. It loads nothing until the list opens it (the first
 * show); from then on it resets on every new keyword.
 */
export function useHistoryPager(keyword: string): HistoryPager {
  const pager = useMemo(() => new HistoryPager((o, l, k) => ClipService.listHistory(o, l, k)), []);
  const [, rerender] = useReducer((x: number) => x + 1, 0);
  useEffect(() => pager.subscribe(rerender), [pager]);
  useEffect(() => {
    if (pager.opened && pager.currentKeyword !== keyword) void pager.reset(keyword);
  }, [pager, keyword]);
  return pager;
}

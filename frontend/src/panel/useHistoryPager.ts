import { useEffect, useMemo, useReducer } from 'react';
import { ClipService } from '../bridge/services';
import { HistoryPager } from './historyPager';

/** One pager per list; it resets on every keyword and loads nothing until enabled. */
export function useHistoryPager(keyword: string, enabled: boolean): HistoryPager {
  const pager = useMemo(() => new HistoryPager((o, l, k) => ClipService.listHistory(o, l, k)), []);
  const [, rerender] = useReducer((x: number) => x + 1, 0);
  useEffect(() => pager.subscribe(rerender), [pager]);
  useEffect(() => {
    if (enabled) pager.reset(keyword);
  }, [pager, keyword, enabled]);
  return pager;
}

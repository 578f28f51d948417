import { describe, expect, it, vi } from 'vitest';
import type { HistoryPage } from '../../src/bridge/types';
import { HistoryPager } from '../../src/panel/historyPager';
import { makeClip } from '../helpers/bridge';

/** A history of `total` rows whose answers are released by hand. */
function fakeHistory(total: number) {
  const requests: Array<{ offset: number; limit: number; keyword: string; answer(): Promise<void>; fail(): Promise<void> }> = [];
  const fetch = vi.fn((offset: number, limit: number, keyword: string) => {
    return new Promise<HistoryPage>((resolve, reject) => {
      const list = Array.from({ length: Math.max(0, Math.min(limit, total - offset)) }, (_, i) =>
        makeClip(offset + i + 1, `${keyword}row ${offset + i}`),
      );
      requests.push({
        offset,
        limit,
        keyword,
        answer: async () => {
          resolve({ list, total, hasMore: offset + list.length < total, totalCapped: false });
          await flush();
        },
        fail: async () => {
          reject(new Error('boom'));
          await flush();
        },
      });
    });
  });
  return { fetch, requests };
}

const flush = () => new Promise<void>((r) => setTimeout(r, 0));

async function loadedPager(total: number) {
  const h = fakeHistory(total);
  const pager = new HistoryPager(h.fetch);
  pager.reset('');
  await h.requests[0].answer();
  return { pager, ...h };
}

describe('HistoryPager requests', () => {
  it('asks for the aligned block around the visible rows once', async () => {
    const { pager, fetch, requests } = await loadedPager(1000);
    fetch.mockClear();
    void pager.loadRange(47, 62);
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(fetch).toHaveBeenLastCalledWith(0, 120, '');
    // In flight: the same range, or one inside it, is not asked again.
    void pager.loadRange(48, 63);
    await requests[1].answer();
    void pager.loadRange(50, 70);
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it('cuts the range at the total', async () => {
    const { pager, fetch } = await loadedPager(100);
    fetch.mockClear();
    void pager.request(90, 140);
    expect(fetch).toHaveBeenCalledWith(90, 10, '');
  });

  it('asks for the first block before the total is known', () => {
    const h = fakeHistory(1000);
    new HistoryPager(h.fetch).reset('abc');
    expect(h.fetch).toHaveBeenCalledWith(0, 30, 'abc');
  });

  it('keeps at most the rows around the middle of the view when the cache grows past 180', async () => {
    const { pager, requests } = await loadedPager(5000);
    for (let first = 0; first <= 600; first += 15) {
      void pager.loadRange(first, first + 15);
      for (const r of requests) await r.answer();
      const cached = pager.cachedPositions();
      const mid = Math.floor((first + first + 15) / 2);
      const far = cached.filter((p) => Math.abs(p - mid) > 90);
      expect(cached.length <= 180 || far.length === 0, `view ${first}: ${cached.length} rows, ${far.length} far`).toBe(true);
    }
    expect(pager.getItem(600)?.content).toBe('row 600');
    expect(pager.getItem(100)).toBeUndefined();
  });
});

describe('HistoryPager generations', () => {
  it('drops an answer for an older keyword that arrives after the newer one', async () => {
    const h = fakeHistory(50);
    const pager = new HistoryPager(h.fetch);
    pager.reset('a');
    pager.reset('ab');
    await h.requests[1].answer();
    await h.requests[0].answer();
    expect(pager.getItem(0)?.content).toBe('abrow 0');
    expect(pager.total).toBe(50);
  });

  it('keeps the rows of the previous keyword on screen until the new keyword answers', async () => {
    const { pager, requests, fetch } = await loadedPager(100);
    pager.reset('ro');
    expect(fetch).toHaveBeenLastCalledWith(0, 30, 'ro');
    expect(pager.loadedInitial).toBe(true);
    expect(pager.getItem(0)?.content).toBe('row 0');
    expect(pager.total).toBe(100);
    await requests[1].answer();
    expect(pager.getItem(0)?.content).toBe('rorow 0');
  });

  it('leaves a hidden entry out of later answers until it is unhidden', async () => {
    const { pager, requests } = await loadedPager(100);
    const id = pager.getItem(3)!.id;
    void pager.hide(id);
    await requests[1].answer();
    expect(pager.getItem(3)?.content).toBe('row 4');
    expect(pager.total).toBe(99);
    void pager.reload();
    await requests[2].answer();
    expect(pager.getItemIndexById(id)).toBe(-1);
    pager.unhide(id);
    void pager.reload();
    await requests[3].answer();
    expect(pager.getItemIndexById(id)).toBe(3);
    expect(pager.total).toBe(100);
  });

  it('asks a whole first block for a new keyword after one that matched a single row', async () => {
    const { pager, fetch } = await loadedPager(1);
    pager.reset('');
    expect(fetch).toHaveBeenLastCalledWith(0, 30, '');
  });

  it('keeps the shown rows during a reload and replaces them with the new first block', async () => {
    const { pager, requests } = await loadedPager(100);
    void pager.loadRange(40, 55);
    await requests[1].answer();
    const listener = vi.fn();
    pager.subscribe(listener);
    pager.reload();
    expect(pager.getItem(45)).toBeDefined();
    await requests[2].answer();
    expect(pager.cachedPositions()).toEqual(Array.from({ length: 30 }, (_, i) => i));
    expect(listener).toHaveBeenCalled();
  });

  it('leaves an empty, loaded list when the first page fails, and keeps rows when a later one fails', async () => {
    const h = fakeHistory(100);
    const pager = new HistoryPager(h.fetch);
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    pager.reset('');
    await h.requests[0].fail();
    expect(error).toHaveBeenCalledWith('ListHistory failed', expect.any(Error));
    expect(pager.loadedInitial).toBe(true);
    expect(pager.total).toBe(0);

    pager.reset('');
    await h.requests[1].answer();
    void pager.loadRange(40, 50);
    await h.requests[2].fail();
    expect(pager.total).toBe(100);
    expect(pager.getItem(0)).toBeDefined();
    expect(pager.loading).toBe(false);
  });

  it('counts the rows received when the service sends no total', async () => {
    const pager = new HistoryPager(async () => ({ list: [makeClip(1, 'a'), makeClip(2, 'b')], hasMore: false, totalCapped: false }));
    pager.reset('');
    await flush();
    expect(pager.total).toBe(2);
  });
});

describe('HistoryPager edits', () => {
  it('removes a row in place: later rows move up, the view is refreshed', async () => {
    const { pager, fetch, requests } = await loadedPager(40);
    fetch.mockClear();
    const removedId = pager.getItem(3)!.id;
    const fifth = pager.getItem(4)!;
    void pager.removeItemById(removedId);
    expect(pager.total).toBe(39);
    expect(pager.getItem(3)).toBe(fifth);
    expect(pager.getItemIndexById(removedId)).toBe(-1);
    expect(fetch).toHaveBeenCalledTimes(1);
    await requests[1].answer();
  });

  it('patches a cached row', async () => {
    const { pager } = await loadedPager(10);
    const id = pager.getItem(2)!.id;
    pager.patchItemById(id, { pinned: true });
    expect(pager.getItem(2)!.pinned).toBe(true);
    expect(pager.getItem(2)!.id).toBe(id);
  });
});

// Pages the history for a virtualised list: aligned blocks of 30 rows, 30 rows
// of look-ahead on each side, at most about 180 cached rows around the visible
// range, and a generation number so that answers for an older keyword or an
// older reload are dropped.
import { errorText } from '../bridge/transport';
import type { Clip, HistoryPage } from '../bridge/types';

export const BLOCK = 30;
export const LOOKAHEAD = 30;
export const CACHE_LIMIT = 180;
export const KEEP_EACH_SIDE = 90;

export type FetchPage = (offset: number, limit: number, keyword: string) => Promise<HistoryPage>;

interface Range {
  start: number;
  end: number;
}

interface RequestOptions {
  force?: boolean;
  replace?: boolean;
  generation?: number;
}

export class HistoryPager {
  private cache = new Map<number, Clip>();
  private inFlight: Range[] = [];
  private generation = 0;
  private window: Range = { start: 0, end: BLOCK - 1 };
  private keyword = '';
  private wasReset = false;
  private listeners = new Set<() => void>();
  /** Entries deleted in the view whose delete may still be undone: left out of every answer. */
  private hidden = new Set<number>();

  total = 0;
  /** More rows match than `total`: the service stopped counting there. */
  totalCapped = false;
  /** A pattern search stopped at its bounds after this many entries. */
  patternChecked: number | null = null;
  /** Searches one edit apart, when nothing matched. */
  suggestions: string[] = [];
  /** Why the current keyword could not be searched (an invalid pattern). */
  error: string | null = null;
  loadedInitial = false;
  loading = false;

  constructor(private readonly fetchPage: FetchPage) {}

  subscribe(cb: () => void): () => void {
    this.listeners.add(cb);
    return () => this.listeners.delete(cb);
  }

  private publish(): void {
    for (const cb of [...this.listeners]) cb();
  }

  getItem(position: number): Clip | undefined {
    return this.cache.get(position);
  }

  getItemIndexById(id: number): number {
    for (const [pos, clip] of this.cache) if (clip.id === id) return pos;
    return -1;
  }

  /** The cached positions, for inspection. */
  cachedPositions(): number[] {
    return [...this.cache.keys()].sort((a, b) => a - b);
  }

  /** Whether the list has been opened: `reset` ran once. */
  get opened(): boolean {
    return this.wasReset;
  }

  get currentKeyword(): string {
    return this.keyword;
  }

  /**
   * A new keyword (or the first show): load the first block of its rows. Rows
   * already shown stay until the answer replaces them, so typing does not
   * flash the loading text.
   */
  reset(keyword: string): Promise<void> {
    this.keyword = keyword;
    this.wasReset = true;
    return this.reload();
  }

  /** Reloads the first block; rows already shown stay until it replaces the cache. */
  reload(): Promise<void> {
    this.generation++;
    this.inFlight = [];
    if (!this.loadedInitial) {
      this.cache = new Map();
      this.total = 0;
      this.totalCapped = false;
      this.loading = true;
    }
    this.window = { start: 0, end: BLOCK - 1 };
    this.publish();
    return this.request(0, BLOCK - 1, { force: true, replace: true });
  }

  /** Called with the rendered range of the list whenever it changes. */
  loadRange(first: number, last: number): Promise<void> {
    this.window = { start: Math.max(0, Math.min(first, last)), end: Math.max(first, last) };
    return this.request(Math.min(first, last) - LOOKAHEAD, Math.max(first, last) + LOOKAHEAD);
  }

  removeItemById(id: number): Promise<void> {
    const removed = this.getItemIndexById(id);
    if (removed >= 0) {
      const next = new Map<number, Clip>();
      for (const [pos, clip] of this.cache) {
        if (pos < removed) next.set(pos, clip);
        else if (pos > removed) next.set(pos - 1, clip);
      }
      this.cache = next;
      this.total = Math.max(0, this.total - 1);
      this.trim();
      this.publish();
    }
    return this.request(this.window.start - LOOKAHEAD, this.window.end + LOOKAHEAD, { force: true });
  }

  /** Takes the entry out of the view until `unhide`, even from answers that still hold it. */
  hide(id: number): Promise<void> {
    this.hidden.add(id);
    return this.removeItemById(id);
  }

  unhide(id: number): void {
    this.hidden.delete(id);
  }

  patchItemById(id: number, fields: Partial<Clip>): void {
    const pos = this.getItemIndexById(id);
    const clip = pos >= 0 ? this.cache.get(pos) : undefined;
    if (!clip) return;
    this.cache = new Map(this.cache);
    this.cache.set(pos, { ...clip, ...fields });
    this.publish();
  }

  /** `total` is the current one, or 0 when the rows shown may belong to another keyword. */
  private align(start: number, end: number, total: number): Range | null {
    if (end < 0) return null;
    const last = total > 0 ? total - 1 : Math.max(0, end);
    let s = Math.min(Math.max(start, 0), last);
    let e = Math.min(Math.max(end, s), last);
    s = Math.floor(s / BLOCK) * BLOCK;
    e = Math.ceil((e + 1) / BLOCK) * BLOCK - 1;
    if (total > 0) e = Math.min(e, total - 1);
    return { start: s, end: e };
  }

  private covered(range: Range): boolean {
    for (let p = range.start; p <= range.end; p++) {
      if (this.cache.has(p)) continue;
      if (this.inFlight.some((r) => r.start <= p && p <= r.end)) continue;
      return false;
    }
    return true;
  }

  /** Loads the block-aligned range around start..end unless it is cached or in flight (or forced). */
  async request(start: number, end: number, opts: RequestOptions = {}): Promise<void> {
    const generation = opts.generation ?? this.generation;
    // A replacing request does not trust the old total: it may be another keyword's.
    const range = this.align(start, end, opts.replace ? 0 : this.total);
    if (!range) return;
    if (!opts.force && this.covered(range)) return;
    this.inFlight.push(range);
    this.loading = true;
    try {
      const page = await this.fetchPage(range.start, range.end - range.start + 1, this.keyword);
      if (generation !== this.generation) return;
      const rows = (page.list ?? []).filter((c) => !this.hidden.has(c.id));
      const total = Math.max(
        0,
        typeof page.total === 'number' ? page.total - this.hidden.size : range.start + rows.length,
      );
      const cache = opts.replace ? new Map<number, Clip>() : new Map(this.cache);
      rows.forEach((clip, i) => {
        const pos = range.start + i;
        if (total > 0 && pos >= total) return;
        cache.set(pos, clip);
      });
      this.cache = cache;
      this.total = total;
      this.totalCapped = typeof page.total === 'number' && page.totalCapped === true;
      this.patternChecked = page.patternChecked ?? null;
      this.suggestions = page.suggestions ?? [];
      this.error = null;
      this.trim();
      this.loadedInitial = true;
    } catch (err) {
      console.error('ListHistory failed', err);
      if (generation === this.generation) {
        this.error = errorText(err);
        this.patternChecked = null;
        this.suggestions = [];
      }
      if (generation === this.generation && !this.loadedInitial) {
        this.cache = new Map();
        this.total = 0;
        this.totalCapped = false;
        this.loadedInitial = true;
      }
    } finally {
      if (generation === this.generation) {
        this.inFlight = this.inFlight.filter((r) => r !== range);
        this.loading = false;
        this.publish();
      }
    }
  }

  private trim(): void {
    if (this.cache.size <= CACHE_LIMIT) return;
    const mid = Math.floor((this.window.start + this.window.end) / 2);
    const lo = Math.max(0, mid - KEEP_EACH_SIDE);
    const hi = this.total > 0 ? Math.min(this.total - 1, mid + KEEP_EACH_SIDE) : mid + KEEP_EACH_SIDE;
    for (const pos of [...this.cache.keys()]) if (pos < lo || pos > hi) this.cache.delete(pos);
  }
}

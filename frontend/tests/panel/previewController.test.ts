import { beforeEach, describe, expect, it, vi } from 'vitest';
import { PreviewController, type PreviewPort } from '../../src/panel/previewController';
import type { PreviewSettings } from '../../src/panel/previewSettings';

function fakePort(answer = true) {
  const log: string[] = [];
  const port: PreviewPort = {
    showById: vi.fn(async (id: number) => {
      log.push(`show #${id}`);
      return answer;
    }),
    showText: vi.fn(async (text: string) => {
      log.push(`show ${text}`);
      return answer;
    }),
    hide: vi.fn(async () => {
      log.push('hide');
    }),
  };
  return { port, log };
}

const hover = (delay: PreviewSettings['hoverDelayMs'] = 'ms500'): PreviewSettings => ({
  hoverEnabled: true,
  hoverDelayMs: delay,
  spaceEnabled: true,
});

function row(top = 100): Element {
  const el = document.createElement('div');
  el.getBoundingClientRect = () => ({ top, height: 20 }) as DOMRect;
  return el;
}

const tick = () => vi.advanceTimersByTimeAsync(0);

describe('PreviewController hover', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  it('shows after the configured delay, replaces at once on the next row, hides 240 ms after leaving', async () => {
    const { port, log } = fakePort();
    const c = new PreviewController(port, hover('ms1000'));
    c.onItemEnter({ text: 'a', id: 1 }, row());
    await vi.advanceTimersByTimeAsync(999);
    expect(log).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(log).toEqual(['show #1']);
    expect(port.showById).toHaveBeenCalledWith(1, 100, 28);
    expect(c.currentMode).toBe('hover');

    c.onItemLeave();
    c.onItemEnter({ text: 'b', id: 2 }, row(140));
    await tick();
    expect(log).toEqual(['show #1', 'show #2']);
    expect(c.currentKey).toBe('#2');

    c.onItemLeave();
    await vi.advanceTimersByTimeAsync(239);
    expect(log).not.toContain('hide');
    await vi.advanceTimersByTimeAsync(1);
    expect(log).toContain('hide');
    expect(c.currentMode).toBe('none');
  });

  it('keeps the preview when a row is re-entered within the grace time', async () => {
    const { port, log } = fakePort();
    const c = new PreviewController(port, hover('ms300'));
    c.onItemEnter({ text: 'a', id: 1 }, row());
    await vi.advanceTimersByTimeAsync(300);
    c.onItemLeave();
    await vi.advanceTimersByTimeAsync(200);
    c.onItemEnter({ text: 'a', id: 1 }, row());
    await vi.advanceTimersByTimeAsync(1000);
    expect(log).not.toContain('hide');
    expect(c.currentMode).toBe('hover');
  });

  it('does not show when the pointer left before the delay, or when hover previews are off', async () => {
    const { port, log } = fakePort();
    const c = new PreviewController(port, hover());
    c.onItemEnter({ text: 'a', id: 1 }, row());
    await vi.advanceTimersByTimeAsync(200);
    c.onItemLeave();
    await vi.advanceTimersByTimeAsync(1000);

    c.setSettings({ ...hover(), hoverEnabled: false });
    c.onItemEnter({ text: 'b', id: 2 }, row());
    await vi.advanceTimersByTimeAsync(1000);
    expect(log.filter((l) => l.startsWith('show'))).toEqual([]);
  });

  it('dismisses a hover preview when hover previews are switched off', async () => {
    const { port, log } = fakePort();
    const c = new PreviewController(port, hover('ms300'));
    c.onItemEnter({ text: 'a', id: 1 }, row());
    await vi.advanceTimersByTimeAsync(300);
    c.setSettings({ ...hover(), hoverEnabled: false });
    expect(log).toEqual(['show #1', 'hide']);
  });

  it('stays without a preview when the service answers false or fails', async () => {
    const { port } = fakePort(false);
    const c = new PreviewController(port, hover('ms300'));
    c.onItemEnter({ text: 'a', id: 1 }, row());
    await vi.advanceTimersByTimeAsync(300);
    expect(c.currentMode).toBe('none');

    port.showById = vi.fn(async () => {
      throw new Error('no window');
    });
    c.onItemEnter({ text: 'b', id: 2 }, row());
    await vi.advanceTimersByTimeAsync(300);
    expect(c.currentMode).toBe('none');
  });

  it('takes a hover preview down when the pointer leaves while its show is still answering', async () => {
    const { port, log } = fakePort();
    const c = new PreviewController(port, hover('ms300'));
    c.onItemEnter({ text: 'a', id: 1 }, row());
    vi.advanceTimersByTime(300); // the show is sent, its answer not yet read
    c.onItemLeave();
    await tick();
    expect(log).toEqual(['show #1', 'hide']);
    expect(c.currentMode).toBe('none');
  });
});

describe('PreviewController keyboard', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  it('holding Space shows the selected row, follows the selection and hides on release', async () => {
    const { port, log } = fakePort();
    const c = new PreviewController(port, { ...hover(), hoverEnabled: false });
    let selected: { text: string; id?: number } | null = { text: 'first', id: 1 };
    const target = () => (selected ? { source: selected, element: row() } : null);

    c.onSpaceDown(target);
    await tick();
    expect(c.currentMode).toBe('keyboard');
    selected = { text: 'second', id: 2 };
    c.onSelectionChange(target);
    await tick();
    expect(log).toEqual(['show #1', 'show #2']);

    c.onSpaceUp();
    expect(log[log.length - 1]).toBe('hide');
    expect(c.currentMode).toBe('none');
  });

  it('prefers the row under the pointer, then falls back to the selection after the pointer left', async () => {
    const { port, log } = fakePort();
    const c = new PreviewController(port, { ...hover(), hoverEnabled: false });
    const selected = () => ({ source: { text: 'selected', id: 9 }, element: null });
    c.onItemEnter({ text: 'hovered', id: 3 }, row());
    c.onSpaceDown(selected);
    await tick();
    c.onSpaceUp();
    c.onItemLeave();
    c.onSpaceDown(selected);
    await tick();
    expect(log.filter((l) => l.startsWith('show'))).toEqual(['show #3', 'show #9']);
  });

  it('anchors without an element in the default band and sends queue rows as text', async () => {
    const { port } = fakePort();
    const c = new PreviewController(port, hover());
    c.onSpaceDown(() => ({ source: { text: 'queued text' }, element: null }));
    await tick();
    expect(port.showText).toHaveBeenCalledWith('queued text', Math.max(80, window.innerHeight * 0.28), 32);
  });

  it('shows nothing for a blank text without id, and ignores Space when space previews are off', async () => {
    const { port, log } = fakePort();
    const c = new PreviewController(port, hover());
    c.onSpaceDown(() => ({ source: { text: '   ' }, element: null }));
    c.setSettings({ ...hover(), spaceEnabled: false });
    c.onSpaceDown(() => ({ source: { text: 'x', id: 1 }, element: null }));
    await tick();
    expect(log).toEqual([]);
  });

  it('takes the overlay down again when a show completes after a dismiss', async () => {
    const { port, log } = fakePort();
    const c = new PreviewController(port, hover());
    c.onSpaceDown(() => ({ source: { text: 'x', id: 1 }, element: null }));
    c.dismiss();
    await tick();
    expect(log).toEqual(['show #1', 'hide', 'hide']);
    expect(c.currentMode).toBe('none');
  });
});

import { act, fireEvent, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { UNDO_MS } from '../../src/panel/deferredDeletes';
import { PanelView } from '../../src/panel/PanelView';
import { installFakeServices, makeClip, type FakeServices } from '../helpers/bridge';
import { applyLanguage } from '../../src/i18n';
import { advance, renderWithI18n } from '../helpers/render';

const clips = (n: number) => Array.from({ length: n }, (_, i) => makeClip(i + 1, `entry ${i + 1}`));

async function openPanel(fake: FakeServices) {
  renderWithI18n(<PanelView />);
  await advance();
  act(() => fake.mock.emit('panel:shown', true));
  await advance(50);
}

const rows = () => screen.getByRole('listbox', { name: '历史' }).querySelectorAll('.clip-row:not(.placeholder)');
const rowTexts = () => [...rows()].map((r) => r.querySelector('.row-text')!.textContent);
const search = () => screen.getByRole('combobox') as HTMLInputElement;
const listCalls = (fake: FakeServices) => fake.mock.callsOf('ClipService.ListHistory');

describe('PanelView', () => {
  let fake: FakeServices;
  beforeEach(() => {
    vi.useFakeTimers();
    fake = installFakeServices(clips(40));
  });

  it('loads nothing before the first show, then the history, queue, favourites and settings', async () => {
    renderWithI18n(<PanelView />);
    await advance(100);
    expect(fake.mock.calls).toEqual([]);

    act(() => fake.mock.emit('panel:shown', true));
    await advance(50);
    expect(listCalls(fake)[0]).toEqual([0, 30, '']);
    for (const m of ['QueueService.ListQueue', 'QueueService.IsEnabled', 'ClipService.ListFrequent', 'SettingsService.GetSettings']) {
      expect(fake.mock.callsOf(m), m).toHaveLength(1);
    }
    expect(fake.mock.callsOf('ClipService.ListFrequent')[0]).toEqual([50]);
    expect(rowTexts().slice(0, 2)).toEqual(['entry 1', 'entry 2']);
    expect(document.activeElement).toBe(search());
  });

  it('counts the matches of a search; a count the service stopped short shows its thousands and a plus', async () => {
    fake.clips = [makeClip(1, 'alpha one'), makeClip(2, 'alpha two'), makeClip(3, 'beta')];
    fake.mock.handle('ClipService.ListHistory', (offset: number, limit: number, keyword: string) => {
      if (keyword === 'common') return { list: clips(limit), total: offset + limit + 1000, hasMore: true, totalCapped: true };
      const list = fake.clips.filter((c) => c.content.includes(keyword));
      return { list, total: list.length, hasMore: false, totalCapped: false };
    });
    await openPanel(fake);
    expect(document.querySelector('.match-count')).toBeNull();

    const cases: [string, string][] = [
      ['common', '1,000+ 条匹配'],
      ['alpha', '2 条匹配'],
    ];
    for (const [keyword, text] of cases) {
      fireEvent.change(search(), { target: { value: keyword } });
      await advance(250);
      expect(document.querySelector('.match-count'), keyword).toHaveTextContent(text);
    }
    fireEvent.change(search(), { target: { value: 'zzz' } });
    await advance(250);
    expect(document.querySelector('.match-count')).toBeNull();
  });

  it('debounces the search: one query 200 ms after the last key, with the text as typed', async () => {
    await openPanel(fake);
    const before = listCalls(fake).length;
    for (const text of ['e', 'en', 'ent ']) {
      fireEvent.change(search(), { target: { value: text } });
      await advance(120);
    }
    expect(listCalls(fake)).toHaveLength(before);
    await advance(80);
    expect(listCalls(fake).slice(before)).toEqual([[0, 30, 'ent ']]);
  });

  it('highlights the keyword and shows the no-match state', async () => {
    fake.clips = [makeClip(1, 'Alpha beta ALPHA'), makeClip(2, 'gamma')];
    await openPanel(fake);
    fireEvent.change(search(), { target: { value: 'alpha' } });
    await advance(250);
    expect([...rows()[0].querySelectorAll('.search-highlight')].map((m) => m.textContent)).toEqual(['Alpha', 'ALPHA']);

    fireEvent.change(search(), { target: { value: 'zzz' } });
    await advance(250);
    expect(screen.getByText('没有匹配的历史')).toBeInTheDocument();
  });

  it('Enter pastes the selected entry; arrows move the selection', async () => {
    await openPanel(fake);
    fireEvent.keyDown(search(), { key: 'ArrowDown' });
    fireEvent.keyDown(search(), { key: 'ArrowDown' });
    fireEvent.keyDown(search(), { key: 'ArrowUp' });
    fireEvent.keyDown(search(), { key: 'Enter' });
    await advance();
    expect(fake.mock.callsOf('ClipService.PasteToFocus')).toEqual([[2]]);
    expect(screen.getByRole('status')).toHaveTextContent('已粘贴到当前应用');
  });

  it('Ctrl+1…9 paste the row by number; with Shift they copy', async () => {
    await openPanel(fake);
    fireEvent.keyDown(search(), { key: '3', code: 'Digit3', ctrlKey: true });
    fireEvent.keyDown(search(), { key: '@', code: 'Digit2', ctrlKey: true, shiftKey: true });
    await advance();
    expect(fake.mock.callsOf('ClipService.PasteToFocus')).toEqual([[3]]);
    expect(fake.mock.callsOf('ClipService.CopyToClipboardAndHide')).toEqual([[2]]);
    expect(rows()[1]).toHaveClass('selected');
  });

  it('shows a message meant for the user; an internal error or none shows the fallback text', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await openPanel(fake);
    fake.mock.handle('ClipService.PasteToFocus', () => {
      throw new Error('未找到前台窗口');
    });
    fireEvent.keyDown(search(), { key: 'Enter' });
    await advance();
    expect(screen.getByRole('status')).toHaveTextContent('未找到前台窗口');

    fake.mock.handle('ClipService.PasteToFocus', () => {
      throw new Error('sql: no rows in result set');
    });
    fireEvent.keyDown(search(), { key: 'Enter' });
    await advance();
    expect(screen.getByRole('status')).toHaveTextContent('粘贴失败');
    expect(logged).toHaveBeenCalledWith('service error:', 'sql: no rows in result set');

    fake.mock.handle('ClipService.PasteToFocus', () => {
      throw new Error('');
    });
    fireEvent.keyDown(search(), { key: 'Enter' });
    await advance();
    expect(screen.getByRole('status')).toHaveTextContent('粘贴失败');
  });

  it('turns a completed filter into a chip that Backspace at the start of the box takes back', async () => {
    fake.clips = [makeClip(1, 'fix app:code now'), makeClip(2, 'other')];
    // The service applies the filters; here every clip passes.
    fake.mock.handle('ClipService.ListHistory', () => ({ list: fake.clips, total: fake.clips.length, hasMore: false }));
    await openPanel(fake);
    const chips = () => [...document.querySelectorAll('.search-chip-label')].map((c) => c.textContent);
    fireEvent.change(search(), { target: { value: 'app:code is:pinned after:7d fix' } });
    expect(chips()).toEqual(['应用：code', '已固定', '7 天前起']);
    expect(search().value).toBe('fix');
    await advance(250);
    expect(listCalls(fake).at(-1)).toEqual([0, 30, 'app:code is:pinned after:7d fix']);
    // Only the words are marked.
    expect([...rows()[0].querySelectorAll('.search-highlight')].map((m) => m.textContent)).toEqual(['fix']);

    search().setSelectionRange(1, 1);
    fireEvent.keyDown(search(), { key: 'Backspace' });
    expect(chips()).toHaveLength(3);  // inside the text Backspace edits the text
    search().setSelectionRange(0, 0);
    fireEvent.keyDown(search(), { key: 'Backspace' });
    expect(chips()).toEqual(['应用：code', '已固定']);
    fireEvent.click(screen.getByRole('button', { name: '移除筛选：应用：code' }));
    expect(chips()).toEqual(['已固定']);
    await advance(250);
    expect(listCalls(fake).at(-1)).toEqual([0, 30, 'is:pinned fix']);

    // Unknown filters and the one still being typed stay words.
    fireEvent.change(search(), { target: { value: 'foo:bar is:pinnedx is:secret' } });
    expect(chips()).toEqual(['已固定']);
    expect(search().value).toBe('foo:bar is:pinnedx is:secret');

    fireEvent.keyDown(search(), { key: 'Escape' });
    expect(chips()).toEqual([]);
    expect(search().value).toBe('');
    expect(fake.mock.callsOf('ClipService.HideWindow')).toHaveLength(0);
  });

  it('says at the box why a search failed and how far a pattern looked, and offers spellings apart from results', async () => {
    fake.clips = [makeClip(1, 'configuration file')];
    fake.mock.handle('ClipService.ListHistory', (_o: number, _l: number, keyword: string) => {
      if (keyword === '/fo(o/') throw new Error('正则表达式无效：missing ): fo(o');
      if (keyword === '/conf/') return { list: fake.clips, total: 1, hasMore: false, totalCapped: false, patternChecked: 5000 };
      if (keyword === 'configuraton') return { list: [], total: 0, hasMore: false, totalCapped: false, suggestions: ['configuration'] };
      const list = fake.clips.filter((c) => c.content.includes(keyword));
      return { list, total: list.length, hasMore: false, totalCapped: false };
    });
    await openPanel(fake);
    const type = async (text: string) => {
      fireEvent.change(search(), { target: { value: text } });
      await advance(250);
    };

    await type('/fo(o/');
    expect(screen.getByRole('alert')).toHaveTextContent('正则表达式无效：missing ): fo(o');
    await type('/conf/');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(document.querySelector('.search-notice')).toHaveTextContent('正则只检查了最新的 5,000 条记录');
    expect(rowTexts()).toEqual(['configuration file']);

    await type('configuraton');
    expect(screen.queryByRole('listbox', { name: '历史' })).toBeNull(); // a suggestion is never a result
    expect(screen.getByText('没有匹配的历史')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'configuration' }));
    expect(search().value).toBe('configuration');
    await advance(250);
    expect(rowTexts()).toEqual(['configuration file']);

    act(() => {
      applyLanguage('en-US');
    });
    await type('/conf/');
    expect(document.querySelector('.search-notice')).toHaveTextContent(
      'The pattern was checked against the newest 5,000 items only',
    );
  });

  it('names the chips in English too', async () => {
    await openPanel(fake);
    act(() => {
      applyLanguage('en-US');
    });
    fireEvent.change(search(), { target: { value: 'app:Code is:secret type:text after:1d before:yesterday after:2024-05-01 x' } });
    expect([...document.querySelectorAll('.search-chip-label')].map((c) => c.textContent)).toEqual([
      'App: Code',
      'Secrets',
      'Text',
      'From 1 day ago',
      'Before yesterday',
      'From 2024-05-01',
    ]);
  });

  it('Escape clears the search first and hides the panel second', async () => {
    await openPanel(fake);
    fireEvent.change(search(), { target: { value: 'abc' } });
    fireEvent.keyDown(search(), { key: 'Escape' });
    expect(search().value).toBe('');
    expect(fake.mock.callsOf('ClipService.HideWindow')).toHaveLength(0);
    fireEvent.keyDown(search(), { key: 'Escape' });
    expect(fake.mock.callsOf('ClipService.HideWindow')).toHaveLength(1);
  });

  it('deletes the selected row at once; the store delete waits for the undo time', async () => {
    await openPanel(fake);
    fireEvent.keyDown(document.body, { key: 'ArrowDown' });
    fireEvent.keyDown(document.body, { key: 'Delete' });
    await advance();
    expect(rowTexts().slice(0, 3)).toEqual(['entry 1', 'entry 3', 'entry 4']);
    expect(screen.getByRole('status')).toHaveTextContent('已删除');
    expect(fake.mock.callsOf('ClipService.Delete')).toEqual([]);
    // A reload meanwhile does not bring the row back.
    act(() => fake.mock.emit('history:added'));
    await advance();
    expect(rowTexts().slice(0, 2)).toEqual(['entry 1', 'entry 3']);
    await advance(UNDO_MS);
    expect(fake.mock.callsOf('ClipService.Delete')).toEqual([[2]]);
  });

  it('Undo in the message takes a delete back; hiding the panel carries a waiting delete out', async () => {
    await openPanel(fake);
    fireEvent.keyDown(search(), { key: 'Backspace', ctrlKey: true });
    await advance();
    expect(rowTexts()[0]).toBe('entry 2');
    fireEvent.click(screen.getByRole('button', { name: '撤销' }));
    await advance();
    expect(rowTexts().slice(0, 2)).toEqual(['entry 1', 'entry 2']);
    await advance(UNDO_MS);
    expect(fake.mock.callsOf('ClipService.Delete')).toEqual([]);

    // The highlight stayed on entry 2 while entry 1 came back above it.
    fireEvent.keyDown(search(), { key: 'Delete' });
    act(() => fake.mock.emit('panel:shown', false));
    await advance();
    expect(fake.mock.callsOf('ClipService.Delete')).toEqual([[2]]);
  });

  it('Ctrl+Backspace and Delete in a search box holding text edit the text, never an entry', async () => {
    await openPanel(fake);
    fireEvent.change(search(), { target: { value: 'entry' } });
    await advance(250);
    for (const key of [{ key: 'Backspace', ctrlKey: true }, { key: 'Delete', ctrlKey: true }, { key: 'Delete' }]) {
      expect(fireEvent.keyDown(search(), key), key.key).toBe(true);
    }
    await advance(UNDO_MS);
    expect(rows()).toHaveLength(rows().length);
    expect(screen.getByRole('status')).not.toHaveTextContent('已删除');
    expect(fake.mock.callsOf('ClipService.Delete')).toEqual([]);
  });

  it('the selection follows its entry when a copy arrives while the panel is open', async () => {
    await openPanel(fake);
    fireEvent.keyDown(search(), { key: 'ArrowDown' });
    fake.clips = [makeClip(99, 'fresh copy'), ...fake.clips];
    act(() => fake.mock.emit('history:added'));
    await advance();
    expect(rowTexts()[0]).toBe('fresh copy');
    expect(screen.getByRole('listbox', { name: '历史' }).querySelector('.clip-row.selected .row-text')).toHaveTextContent(
      'entry 2',
    );
    fireEvent.keyDown(search(), { key: 'Enter' });
    await advance();
    expect(fake.mock.callsOf('ClipService.PasteToFocus')).toEqual([[2]]);
  });

  describe('showing the panel again after copies made while it was hidden', () => {
    async function reopenAfterACopy() {
      await openPanel(fake);
      fireEvent.keyDown(search(), { key: 'ArrowDown' });
      act(() => fake.mock.emit('panel:shown', false));
      fake.clips = [makeClip(99, 'fresh copy'), ...fake.clips];
      act(() => fake.mock.emit('history:added'));
      const before = listCalls(fake).length;
      act(() => fake.mock.emit('panel:shown', true));
      return before;
    }

    it('asks for the rows with the show itself and paints them before any animation frame', async () => {
      const before = await reopenAfterACopy();
      expect(listCalls(fake).slice(before)[0]).toEqual([0, 30, '']);
      await advance();
      expect(rowTexts()[0]).toBe('fresh copy');
    });

    it('selects the new top row, so Enter pastes the latest copy', async () => {
      await reopenAfterACopy();
      await advance(50);
      expect(rows()[0]).toHaveClass('selected');
      fireEvent.keyDown(search(), { key: 'Enter' });
      await advance();
      expect(fake.mock.callsOf('ClipService.PasteToFocus')).toEqual([[99]]);
    });
  });

  it('the focus returns to the search box after a tab click, the context menu and the empty-state button', async () => {
    await openPanel(fake);
    const raf = () => advance(20);
    fireEvent.click(screen.getByRole('tab', { name: '队列' }));
    (document.activeElement as HTMLElement | null)?.blur();
    fireEvent.click(screen.getByRole('tab', { name: '队列' }));
    await raf();
    expect(document.activeElement).toBe(search());
    fireEvent.click(screen.getByRole('button', { name: '开启队列模式' }));
    await raf();
    expect(document.activeElement).toBe(search());

    fireEvent.click(screen.getByRole('tab', { name: '历史' }));
    fireEvent.keyDown(search(), { key: 'k', ctrlKey: true });
    expect(document.activeElement).toBe(screen.getByRole('menu'));
    fireEvent.keyDown(screen.getByRole('menu'), { key: 'Escape' });
    expect(document.activeElement).toBe(search());
  });

  it('the search box controls the list and names the selected row; the menu names its highlighted item', async () => {
    await openPanel(fake);
    const box = search();
    expect(box).toHaveAttribute('aria-controls', 'history-listbox');
    expect(document.getElementById(box.getAttribute('aria-activedescendant')!)).toHaveTextContent('entry 1');
    fireEvent.keyDown(box, { key: 'ArrowDown' });
    await advance();
    expect(document.getElementById(box.getAttribute('aria-activedescendant')!)).toHaveTextContent('entry 2');
    fireEvent.keyDown(box, { key: 'k', ctrlKey: true });
    const menu = screen.getByRole('menu');
    fireEvent.keyDown(menu, { key: 'ArrowDown' });
    expect(document.getElementById(menu.getAttribute('aria-activedescendant')!)).toHaveTextContent('复制');
  });

  it('PageDown, End and Home move the selection by a page and to the ends', async () => {
    await openPanel(fake);
    const selected = () =>
      screen.getByRole('listbox', { name: '历史' }).querySelector('.clip-row.selected .row-text')?.textContent;
    fireEvent.keyDown(search(), { key: 'End' });
    await advance();
    expect(fake.mock.callsOf('ClipService.PasteToFocus')).toEqual([]);
    fireEvent.keyDown(search(), { key: 'Enter' });
    await advance();
    expect(fake.mock.callsOf('ClipService.PasteToFocus')).toEqual([[40]]);
    fireEvent.keyDown(search(), { key: 'Home' });
    await advance();
    expect(selected()).toBe('entry 1');
    fireEvent.keyDown(search(), { key: 'PageDown' });
    await advance();
    expect(selected()).not.toBe('entry 1');
  });

  it('a copy made while scrolled down waits until the list is back at the top', async () => {
    await openPanel(fake);
    const list = screen.getByRole('listbox', { name: '历史' });
    list.scrollTop = 400;
    fireEvent.scroll(list);
    const before = listCalls(fake).length;
    fake.clips = [makeClip(99, 'fresh copy'), ...fake.clips];
    act(() => fake.mock.emit('history:added'));
    await advance();
    expect(listCalls(fake)).toHaveLength(before);

    list.scrollTop = 0;
    fireEvent.scroll(list);
    await advance();
    expect(listCalls(fake).slice(before)).toContainEqual([0, 30, '']);
    expect(rowTexts()[0]).toBe('fresh copy');
  });

  it('tells the user when a queue paste drained the queue', async () => {
    fake.queueEnabled = true;
    await openPanel(fake);
    fake.queueEnabled = false;
    act(() => fake.mock.emit('queue:pasted', { id: 5, content: 'x', index: 0 }));
    await advance();
    expect(screen.getByRole('status')).toHaveTextContent('队列已全部粘贴完，已自动退出队列模式');
  });

  it('switches tabs with Left/Right from the empty search box and Ctrl+Tab', async () => {
    await openPanel(fake);
    fireEvent.keyDown(search(), { key: 'ArrowRight' });
    expect(screen.getByRole('tab', { name: '常用' })).toHaveAttribute('aria-selected', 'true');
    fireEvent.keyDown(search(), { key: 'Tab', ctrlKey: true });
    expect(screen.getByRole('tab', { name: '队列' })).toHaveAttribute('aria-selected', 'true');
    fireEvent.keyDown(search(), { key: 'ArrowLeft' });
    fireEvent.keyDown(search(), { key: 'ArrowLeft' });
    expect(screen.getByRole('tab', { name: '历史' })).toHaveAttribute('aria-selected', 'true');
  });

  it('opens the context menu with Ctrl+K; declining the delete confirmation keeps the entry and the menu', async () => {
    await openPanel(fake);
    fake.mock.handle('ClipService.Confirm', () => false);
    fireEvent.keyDown(search(), { key: 'k', ctrlKey: true });
    const menu = screen.getByRole('menu');
    fireEvent.keyDown(menu, { key: 'ArrowUp' });
    fireEvent.keyDown(menu, { key: 'Enter' });
    await advance();
    expect(fake.mock.callsOf('ClipService.Confirm')).toEqual([['确认', '确定删除这条记录？', '确定']]);
    expect(fake.mock.callsOf('ClipService.Delete')).toEqual([]);
    expect(screen.getByRole('menu')).toBeInTheDocument();

    fake.mock.handle('ClipService.Confirm', () => true);
    fireEvent.click(within(screen.getByRole('menu')).getByText('删除'));
    await advance(UNDO_MS);
    expect(fake.mock.callsOf('ClipService.Delete')).toEqual([[1]]);
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

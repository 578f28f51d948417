import { act, fireEvent, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { MockBridge } from '../../src/bridge/mock';
import { toSettings } from '../../src/bridge/records';
import type { SettingsData } from '../../src/bridge/types';
import { i18n } from '../../src/i18n';
import { SettingsView } from '../../src/settings/SettingsView';
import { installMockBridge } from '../helpers/bridge';
import { advance, renderWithI18n } from '../helpers/render';

const stored = (): SettingsData =>
  toSettings({
    language: 'zh-CN',
    theme: 'light',
    toggleHotkey: 'Alt+C',
    plainPasteHotkey: 'Control+Shift+V',
    pastePreviousHotkey: 'Control+Shift+B',
    maxTextMb: 4,
    maxHistory: 500,
    historyRetention: 'forever',
    previewHoverEnabled: true,
  });

function services(opts: { platform?: string; insideShell?: boolean } = {}) {
  const mock = installMockBridge(opts.insideShell ?? false);
  let current = stored();
  mock.handle('SettingsService.GetSettings', () => current);
  mock.handle('SettingsService.CheckPermissions', () => ({ platform: opts.platform ?? 'windows' }));
  mock.handle('SettingsService.UpdateSettings', (s: SettingsData) => {
    if (s.maxTextMb < 0 || s.maxTextMb > 512) throw new Error('文本大小上限必须在 0–512 MB 之间');
    current = s;
  });
  mock.handle('UpdateService.GetAppVersion', () => '1.1.7');
  mock.handle('UpdateService.GetAutoCheck', () => true);
  mock.handle('Shell.Platform', () => opts.platform ?? 'windows');
  mock.handle('Window.IsMaximised', () => false);
  return mock;
}

async function open(mock: MockBridge, section?: string) {
  renderWithI18n(<SettingsView />);
  await advance();
  if (section) fireEvent.click(screen.getByRole('button', { name: section }));
  return mock;
}

const header = () => document.querySelector('.save-status') as HTMLElement;

describe('SettingsView', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  it('shows why the settings could not be read and loads them again on Retry', async () => {
    const mock = installMockBridge();
    let fail = true;
    mock.handle('SettingsService.GetSettings', () => {
      if (fail) throw new Error('store not ready');
      return stored();
    });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    renderWithI18n(<SettingsView />);
    await advance(100);
    expect(screen.getByRole('alert')).toHaveTextContent('设置加载失败');
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: '重试' }));
    await advance(100);
    expect(screen.getByRole('button', { name: '隐私' })).toBeInTheDocument();
  });

  it('sends two quick changes one after another, so the last one is what is stored', async () => {
    const mock = services();
    let current = stored();
    let releaseFirst = () => {};
    let calls = 0;
    mock.handle('SettingsService.GetSettings', () => current);
    mock.handle('SettingsService.UpdateSettings', async (s: SettingsData) => {
      // The first save is answered late: a server may serve two calls in either order.
      if (++calls === 1) await new Promise<void>((resolve) => (releaseFirst = resolve));
      current = s;
    });
    await open(mock);
    fireEvent.click(screen.getByRole('switch', { name: '发送匿名用量统计' }));
    await advance();
    fireEvent.click(screen.getByRole('switch', { name: '发送匿名用量统计' }));
    await advance();
    expect(mock.callsOf('SettingsService.UpdateSettings')).toHaveLength(1);
    releaseFirst();
    await advance();
    expect(mock.callsOf('SettingsService.UpdateSettings')).toHaveLength(2);
    expect(current.usageStatsEnabled).toBe(true);
  });

  it('saves a switch at once, shows the saved status and goes idle after 2 s', async () => {
    const mock = await open(services());
    fireEvent.click(screen.getByRole('switch', { name: '发送匿名用量统计' }));
    expect(header()).toHaveTextContent('保存中…');
    await advance();
    expect(mock.callsOf('SettingsService.UpdateSettings')[0][0]).toMatchObject({ usageStatsEnabled: false });
    expect(mock.callsOf('SettingsService.GetSettings')).toHaveLength(2);
    expect(header()).toHaveTextContent('已保存');
    await advance(2000);
    expect(header()).toBeEmptyDOMElement();
  });

  it('saves a number on blur; a refused value shows the message at the field and the stored value returns', async () => {
    const mock = await open(services());
    const field = screen.getByRole('textbox', { name: '文本最大收录大小' }) as HTMLInputElement;
    fireEvent.change(field, { target: { value: '6' } });
    expect(mock.callsOf('SettingsService.UpdateSettings')).toHaveLength(0);
    fireEvent.blur(field);
    await advance();
    expect(mock.callsOf('SettingsService.UpdateSettings')[0][0]).toMatchObject({ maxTextMb: 6 });

    mock.handle('SettingsService.UpdateSettings', () => {
      throw new Error('文本大小上限必须在 0–512 MB 之间');
    });
    fireEvent.change(field, { target: { value: '500' } });
    fireEvent.blur(field);
    await advance();
    expect(within(field.closest('.settings-row') as HTMLElement).getByRole('alert')).toHaveTextContent(
      '文本大小上限必须在 0–512 MB 之间',
    );
    expect(field.value).toBe('6');
    // The refused value is not sent again with the next save.
    fireEvent.click(screen.getByRole('switch', { name: '发送匿名用量统计' }));
    await advance();
    expect(mock.callsOf('SettingsService.UpdateSettings').at(-1)![0]).toMatchObject({ maxTextMb: 6 });
  });

  it.each(['1e2', '4.5', '-1', '600', ''])('a number field takes only a whole number in range: "%s" is refused', async (typed) => {
    const mock = await open(services());
    const field = screen.getByRole('textbox', { name: '文本最大收录大小' }) as HTMLInputElement;
    fireEvent.change(field, { target: { value: typed } });
    expect(within(field.closest('.settings-row') as HTMLElement).getByRole('alert')).toHaveTextContent('0–512');
    fireEvent.blur(field);
    await advance();
    expect(mock.callsOf('SettingsService.UpdateSettings')).toHaveLength(0);
    expect(field.value).toBe('4');
  });

  it('asks before a lower history limit deletes entries, naming how many; declining keeps the stored limit', async () => {
    const mock = await open(services(), '历史');
    mock.handle('SettingsService.CountTrimmedBy', (max: number) => (max < 500 ? 120 : 0));
    let answer = false;
    mock.handle('ClipService.Confirm', () => answer);
    const field = screen.getByRole('textbox', { name: '历史上限' }) as HTMLInputElement;
    fireEvent.change(field, { target: { value: '100' } });
    fireEvent.blur(field);
    await advance();
    expect(mock.callsOf('SettingsService.CountTrimmedBy')).toEqual([[100, 'forever']]);
    expect(mock.callsOf('ClipService.Confirm')[0][1]).toContain('120');
    expect(mock.callsOf('SettingsService.UpdateSettings')).toHaveLength(0);
    expect(field.value).toBe('500');

    answer = true;
    fireEvent.change(screen.getByRole('combobox', { name: '保留时间' }), { target: { value: '7d' } });
    await advance();
    // Nothing would go: saved without asking.
    expect(mock.callsOf('SettingsService.CountTrimmedBy').at(-1)).toEqual([500, '7d']);
    expect(mock.callsOf('SettingsService.UpdateSettings')[0][0]).toMatchObject({ historyRetention: '7d' });
    expect(mock.callsOf('ClipService.Confirm')).toHaveLength(1);
    fireEvent.change(field, { target: { value: '100' } });
    fireEvent.blur(field);
    await advance();
    expect(mock.callsOf('SettingsService.UpdateSettings').at(-1)![0]).toMatchObject({ maxHistory: 100 });
    // Raising the limit asks nothing.
    fireEvent.change(field, { target: { value: '1000000' } });
    fireEvent.blur(field);
    await advance();
    expect(mock.callsOf('ClipService.Confirm')).toHaveLength(2);
    expect(mock.callsOf('SettingsService.UpdateSettings').at(-1)![0]).toMatchObject({ maxHistory: 1000000 });
  });

  it('switches the language before the save has answered', async () => {
    const mock = await open(services(), '外观');
    mock.handle('SettingsService.UpdateSettings', () => new Promise(() => undefined));
    fireEvent.change(screen.getByRole('combobox', { name: '语言' }), { target: { value: 'en-US' } });
    expect(screen.getByRole('button', { name: 'Privacy' })).toBeInTheDocument();
    expect(mock.callsOf('SettingsService.UpdateSettings')[0][0]).toMatchObject({ language: 'en-US' });
    await act(async () => {
      await i18n.changeLanguage('zh-CN');
    });
  });

  it('disables and dims the hover delay while hover previews are off', async () => {
    await open(services(), '预览');
    const delay = screen.getByRole('combobox', { name: '悬停延迟' });
    expect(delay).toBeEnabled();
    fireEvent.click(screen.getByRole('switch', { name: '悬停预览' }));
    await advance();
    expect(delay).toBeDisabled();
    expect(delay.closest('.settings-row')).toHaveClass('dimmed');
  });

  it('records a shortcut: suspend, then the save, then the resume; a refused one shows the message', async () => {
    const mock = await open(services(), '快捷键');
    const recorder = screen.getAllByRole('button', { name: 'Alt+C' })[0];
    fireEvent.click(recorder);
    fireEvent.keyDown(window, { key: 'V', code: 'KeyV', ctrlKey: true, shiftKey: true });
    await advance();
    const order = mock.calls.map((c) => c.method).filter((m) => /Shortcuts|UpdateSettings/.test(m));
    expect(order).toEqual(['SuspendGlobalShortcuts', 'UpdateSettings', 'ResumeGlobalShortcuts']);
    expect(mock.callsOf('SettingsService.UpdateSettings')[0][0]).toMatchObject({ toggleHotkey: 'Control+Shift+V' });

    mock.handle('SettingsService.UpdateSettings', () => {
      throw new Error('「纯文本粘贴」与「打开/关闭面板」冲突');
    });
    fireEvent.click(screen.getAllByRole('button', { name: 'Ctrl+Shift+V' })[1]);
    fireEvent.keyDown(window, { key: 'B', code: 'KeyB', ctrlKey: true });
    await advance();
    expect(header()).toHaveTextContent('「纯文本粘贴」与「打开/关闭面板」冲突');
    expect(screen.getByRole('alert')).toHaveTextContent('「纯文本粘贴」与「打开/关闭面板」冲突');
    expect(screen.getAllByRole('button', { name: 'Ctrl+Shift+V' })).toHaveLength(2);
  });

  it('an optional shortcut can be cleared; the toggle cannot; the hints name the real defaults', async () => {
    const mock = await open(services(), '快捷键');
    expect(screen.queryByRole('button', { name: '清除「打开/关闭面板」' })).toBeNull();
    expect(document.body).toHaveTextContent('默认 Ctrl+Shift+B');
    expect(document.body).not.toHaveTextContent('⌥');
    fireEvent.click(screen.getByRole('button', { name: '清除「粘贴上一项」' }));
    await advance();
    expect(mock.callsOf('SettingsService.UpdateSettings')[0][0]).toMatchObject({ pastePreviousHotkey: '' });
  });

  it('shows the Win+V switch only on Windows', async () => {
    await open(services({ platform: 'linux' }), '快捷键');
    expect(screen.queryByRole('switch', { name: '接管 Win+V' })).toBeNull();
  });

  it.each([
    ['linux', '路径区分大小写', '/usr/bin/keepassxc', '任务管理器'],
    ['windows', '路径不区分大小写', 'C:\\Program Files', '/usr/bin'],
  ])('explains the excluded applications the way %s names them', async (platform, rule, example, foreign) => {
    await open(services({ insideShell: true, platform }));
    const list = screen.getByRole('textbox', { name: '应用过滤' });
    expect(list.closest('.settings-card')).toHaveTextContent(rule);
    expect(list.getAttribute('placeholder')).toContain(example);
    expect(list.closest('.settings-card')).not.toHaveTextContent(foreign);
  });

  it('draws window controls inside the shell except on a Mac', async () => {
    await open(services({ insideShell: true, platform: 'windows' }));
    expect(screen.getByRole('group', { name: '窗口控制' })).toBeInTheDocument();
  });
});

describe('history actions', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  it.each([
    ['a cancelled export shows nothing', 'ClipService.ExportHistoryJSON', () => '', '导出全部', ''],
    ['an export names the file', 'ClipService.ExportHistoryJSON', () => 'C:\\Users\\me\\history.json', '导出全部', '已导出：history.json'],
    ['a cancelled import shows nothing', 'ClipService.ImportHistoryFromFile', () => ({ imported: 0, skipped: 0 }), '导入', ''],
    ['an import counts', 'ClipService.ImportHistoryFromFile', () => ({ imported: 3, skipped: 1, dropped: 0 }), '导入', '已导入 3 条，跳过 1 条'],
    ['an import names the clips the history limit dropped', 'ClipService.ImportHistoryFromFile', () => ({ imported: 500, skipped: 0, dropped: 20 }), '导入', '已导入 500 条，跳过 0 条，20 条超出历史上限已移除'],
    ['an import whose every clip the limit dropped still says so', 'ClipService.ImportHistoryFromFile', () => ({ imported: 0, skipped: 0, dropped: 4 }), '导入', '已导入 0 条，跳过 0 条，4 条超出历史上限已移除'],
    ['a declined clear shows nothing', 'ClipService.ClearHistory', () => false, '清空历史', ''],
    ['a clear of everything', 'ClipService.ClearAllHistory', () => true, '清空全部', '历史已清空'],
    ['a failed export without text', 'ClipService.ExportHistoryJSON', () => { throw new Error(''); }, '导出全部', '导出失败'],
    ['a failed import with a message for the user', 'ClipService.ImportHistoryFromFile', () => { throw new Error('文件不是有效的历史记录'); }, '导入', '文件不是有效的历史记录'],
    // Internal texts never reach the user; they go to the log.
    ['a failed import with an internal text', 'ClipService.ImportHistoryFromFile', () => { throw new Error('sql: no rows in result set'); }, '导入', '导入失败'],
  ])('%s', async (_name, method, answer, button, text) => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const mock = await open(services(), '历史');
    mock.handle(method, answer);
    const card = screen.getByText('备份与清理').closest('section') as HTMLElement;
    fireEvent.click(within(card).getByRole('button', { name: button }));
    await advance();
    if (text) expect(header()).toHaveTextContent(text);
    else expect(header()).toBeEmptyDOMElement();
    expect(header()).not.toHaveTextContent('sql:');
    if (text === '导入失败') expect(logged).toHaveBeenCalledWith('service error:', 'sql: no rows in result set');
    if (method === 'ClipService.ClearAllHistory') expect(mock.callsOf(method)).toEqual([[true]]);
    await advance(2500);
    expect(header()).toBeEmptyDOMElement();
  });
});

describe('about', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  const available = {
    currentVersion: '1.1.7',
    latestVersion: '1.2.0',
    updateAvailable: true,
    changelog: 'fallback notes',
    changelogs: { 'zh-CN': '中文说明', 'en-US': 'English notes' },
    publishedAt: '2024-05-01T08:00:00Z',
    downloadURL: '',
    releasePageURL: 'https://example.invalid/releases',
  };

  it('a forced check without a newer version shows the up-to-date line with the version', async () => {
    const mock = await open(services(), '关于');
    mock.handle('UpdateService.CheckForUpdates', () => ({ ...available, updateAvailable: false }));
    fireEvent.click(screen.getByRole('button', { name: '检查更新' }));
    await advance();
    expect(mock.callsOf('UpdateService.CheckForUpdates')).toContainEqual([true]);
    expect(screen.getByText('当前已是最新版本 (v1.1.7)')).toBeInTheDocument();
  });

  it('shows a newer version with the notes of the interface language; ignoring it hides the card', async () => {
    const mock = services();
    mock.handle('UpdateService.CheckForUpdates', () => available);
    await open(mock, '关于');
    expect(screen.getByText('发现新版本: v1.2.0')).toBeInTheDocument();
    expect(screen.getByText('中文说明')).toBeInTheDocument();
    expect(screen.getByText('发布于 2024-05-01')).toBeInTheDocument();
    expect(document.querySelector('.nav-item .pulse-dot')).not.toBeNull();

    fireEvent.click(screen.getByRole('button', { name: '立即下载' }));
    await advance();
    expect(mock.callsOf('UpdateService.OpenDownloadPage')).toHaveLength(1);
    expect(mock.callsOf('UpdateService.OpenDownloadURL')).toHaveLength(0);

    fireEvent.click(screen.getByRole('button', { name: '忽略此版本' }));
    await advance();
    expect(mock.callsOf('UpdateService.IgnoreVersion')).toEqual([['1.2.0']]);
    expect(screen.queryByText('发现新版本: v1.2.0')).toBeNull();
  });

  it('a failed check shows a user message (the internal text is logged) and retries with force', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const mock = await open(services(), '关于');
    mock.handle('UpdateService.CheckForUpdates', (force: boolean) => {
      if (force) throw new Error('failed to fetch update manifest: timeout');
      return null;
    });
    fireEvent.click(screen.getByRole('button', { name: '检查更新' }));
    await advance();
    expect(screen.getByText('检查更新失败')).toBeInTheDocument();
    expect(screen.queryByText(/failed to fetch/)).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '重试' }));
    await advance();
    expect(mock.callsOf('UpdateService.CheckForUpdates').filter(([f]) => f === true)).toHaveLength(2);
  });

  it('an "update:available" event brings up the card', async () => {
    const mock = await open(services(), '关于');
    act(() => mock.emit('update:available', available));
    await advance();
    expect(screen.getByText('发现新版本: v1.2.0')).toBeInTheDocument();
  });
});

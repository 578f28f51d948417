// The program's own texts (the settings window's title, its services'
// messages, the native toasts) follow the interface language, as the page's
// dictionaries do.
import { describe, expect, test } from 'vitest';
import { EDITOR, statusShown, updateSettings, useProgram } from './support/fixture';
import { goTo, openSettings, text, type Lang } from './support/settings';

describe('native texts in the interface language', () => {
  const program = useProgram();

  const cases: {
    lang: Lang;
    language: string;
    title: string;
    conflict: string;
    queued: string;
    drained: string;
  }[] = [
    {
      lang: 'zh',
      language: 'zh-CN',
      title: 'Kelvarine 设置',
      conflict: '「粘贴上一项」与「打开/关闭面板」快捷键冲突（Alt+C）',
      queued: '✓  已入队 #1 · first entry',
      drained: '队列已清空 · 已退出队列模式',
    },
    {
      lang: 'en',
      language: 'en-US',
      title: 'Kelvarine Settings',
      conflict: '“Paste previous item” and “Open/close panel” have the same shortcut (Alt+C)',
      queued: '✓  Queued #1 · first entry',
      drained: 'Queue empty · queue mode off',
    },
  ];

  test.each(cases)('$language', async (c) => {
    const { server } = program;
    await updateSettings(server, { language: c.language });

    const page = await openSettings(program);
    expect((await server.window('settings'))?.title).toBe(c.title);

    // A refused shortcut: the service's message, shown as it comes.
    await goTo(page, c.lang, 'shortcuts');
    await page.getByTitle(text(c.lang, 'preferences.shortcuts.recorderTitle')).nth(2).click();
    await expect.poll(async () => (await server.state()).hotkeys).toEqual([]);
    await page.keyboard.press('Alt+KeyC');
    await statusShown(page, c.conflict);

    // The queue's native toasts.
    await server.call('QueueService', 'Enable', [true]);
    await server.copy('first entry', EDITOR);
    await expect.poll(async () => (await server.state()).toast.text).toBe(c.queued);
    await server.keys('Control+V');
    await expect.poll(async () => (await server.state()).toast.text).toBe(c.drained);
  });

  test("the settings window's title follows a change of language", async () => {
    const { server } = program;
    await openSettings(program);
    expect((await server.window('settings'))?.title).toBe('Kelvarine 设置');
    await updateSettings(server, { language: 'en-US' });
    expect((await server.window('settings'))?.title).toBe('Kelvarine Settings');
    await updateSettings(server, { language: 'zh-CN' });
    expect((await server.window('settings'))?.title).toBe('Kelvarine 设置');
  });
});

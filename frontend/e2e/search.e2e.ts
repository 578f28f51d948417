// The search box against the real program: accents and case folded, filters
// as chips, patterns and suggested spellings, in both languages.
import { describe, expect, test } from 'vitest';
import { EDITOR, rowTexts, summonPanel, updateSettings, useProgram } from './support/fixture';

describe('search box', () => {
  const program = useProgram();

  const cases = [
    {
      language: 'zh-CN',
      count: '1 条匹配',
      chip: '应用：gedit',
      invalid: '正则表达式无效：',
      didYouMean: '你是不是要找：',
    },
    {
      language: 'en-US',
      count: '1 match',
      chip: 'App: gedit',
      invalid: 'Invalid pattern: ',
      didYouMean: 'Did you mean:',
    },
  ];

  test.each(cases)('$language', async (c) => {
    const { server } = program;
    await updateSettings(server, { language: c.language });
    const page = await program.open('panel');
    await server.copy('la Crème brûlée', EDITOR);
    await server.copy('from the terminal', '/usr/bin/xterm');
    await server.copy('configuration file', EDITOR);
    await summonPanel(server);
    const box = page.getByRole('combobox');

    await box.fill('CREME');
    await expect.poll(() => rowTexts(page)).toEqual(['la Crème brûlée']);
    await expect.poll(() => page.locator('mark.search-highlight').allTextContents()).toEqual(['Crème']);
    await expect.poll(() => page.locator('.match-count').textContent()).toBe(c.count);

    await box.fill('app:gedit ');
    await expect.poll(() => page.locator('.search-chip-label').allTextContents()).toEqual([c.chip]);
    await expect.poll(() => rowTexts(page)).toEqual(['configuration file', 'la Crème brûlée']);
    await box.press('Backspace');
    await expect.poll(() => page.locator('.search-chip').count()).toBe(0);
    await expect.poll(() => rowTexts(page)).toHaveLength(3);

    await box.fill('/fo(o/');
    await expect.poll(() => page.getByRole('alert').textContent()).toContain(c.invalid);

    await box.fill('configuraton');
    await expect.poll(() => page.locator('.search-suggestions').textContent()).toContain(c.didYouMean);
    await page.getByRole('button', { name: 'configuration', exact: true }).click();
    await expect.poll(() => rowTexts(page)).toEqual(['configuration file']);
  });
});

// The panel against the real program: captured copies, search, pasting into
// the application the user was in, quick keys, pin and delete.
import { describe, expect, test } from 'vitest';
import { EDITOR, editorText, rowTexts, summonPanel, useProgram } from './support/fixture';

describe('panel', () => {
  const program = useProgram();

  test('copies show up newest first; search narrows and highlights; Enter pastes into the editor', async () => {
    const { server } = program;
    const page = await program.open('panel');
    for (const text of ['alpha report', 'beta budget', 'gamma notes']) await server.copy(text, EDITOR);

    await summonPanel(server);
    await expect.poll(() => rowTexts(page)).toEqual(['gamma notes', 'beta budget', 'alpha report']);

    await page.getByRole('searchbox').fill('budget');
    await expect.poll(() => rowTexts(page)).toEqual(['beta budget']);
    await expect.poll(() => page.locator('mark.search-highlight').allTextContents()).toEqual(['budget']);

    await page.keyboard.press('Enter');
    await expect.poll(() => editorText(server)).toBe('beta budget');
    expect((await server.window('panel'))?.visible).toBe(false);
    expect((await server.state()).foreground).toBe((await server.state()).apps[0].window);
  });
});

// The panel against the real program: captured copies, search, pasting into
// the application the user was in, quick keys, pin and delete.
import { describe, expect, test } from 'vitest';
import {
  EDITOR,
  editorText,
  historyClips,
  historyTexts,
  rowTexts,
  statusShown,
  summonPanel,
  texts,
  updateSettings,
  useProgram,
} from './support/fixture';

const zh = texts.zh;

describe('panel', () => {
  const program = useProgram();

  test('copies show up newest first; search narrows and highlights; Enter pastes into the editor', async () => {
    const { server } = program;
    const page = await program.open('panel');
    for (const text of ['alpha report', 'beta budget', 'gamma notes']) await server.copy(text, EDITOR);

    await summonPanel(server);
    await expect.poll(() => rowTexts(page)).toEqual(['gamma notes', 'beta budget', 'alpha report']);

    await page.getByRole('combobox').fill('budget');
    await expect.poll(() => rowTexts(page)).toEqual(['beta budget']);
    await expect.poll(() => page.locator('mark.search-highlight').allTextContents()).toEqual(['budget']);

    await page.keyboard.press('Enter');
    await expect.poll(() => editorText(server)).toBe('beta budget');
    expect((await server.window('panel'))?.visible).toBe(false);
    const state = await server.state();
    expect(state.foreground).toBe(state.apps.find((a) => a.app === EDITOR)?.window);
    // The program's own write is not captured again.
    expect(await historyTexts(server)).toEqual(['gamma notes', 'beta budget', 'alpha report']);
  });

  test('Ctrl+digit pastes that row, Ctrl+Shift+digit only copies it', async () => {
    const { server } = program;
    const page = await program.open('panel');
    for (let i = 1; i <= 10; i++) await server.copy(`clip ${i}`, EDITOR);

    await summonPanel(server);
    await expect.poll(() => rowTexts(page)).toHaveLength(10);
    const badges = await page.locator('[role="option"]').evaluateAll((rows) =>
      rows.map((r) => r.querySelector('.shortcut-badge')?.textContent ?? null),
    );
    expect(badges).toEqual([...Array.from({ length: 9 }, (_, i) => `Ctrl+${i + 1}`), null]);

    await page.keyboard.press('Control+3');
    await expect.poll(() => editorText(server)).toBe('clip 8');
    // The paste ends (its synthetic Control released) before the user's next shortcut.
    await statusShown(page, zh.toast.pasted);

    await summonPanel(server);
    await page.keyboard.press('Control+Shift+2');
    await expect.poll(async () => (await server.state()).clipboard).toBe('clip 9');
    expect((await server.window('panel'))?.visible).toBe(false);
    expect(await editorText(server)).toBe('clip 8');
  });

  test('Ctrl+Delete deletes, Ctrl+P pins into favourites, the menu asks before deleting', async () => {
    const { server } = program;
    const page = await program.open('panel');
    for (const text of ['keep me', 'drop me', 'maybe']) await server.copy(text, EDITOR);
    await summonPanel(server);
    await expect.poll(() => rowTexts(page)).toEqual(['maybe', 'drop me', 'keep me']);

    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Control+Delete');
    await expect.poll(() => rowTexts(page)).toEqual(['maybe', 'keep me']);
    await statusShown(page, zh.toast.deleted);
    // The store delete follows once the Undo time is over.
    await expect.poll(() => historyTexts(server)).toEqual(['maybe', 'keep me']);

    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Control+p');
    const keepRow = page.getByRole('option').filter({ hasText: 'keep me' });
    await keepRow.locator('.tag-pinned').waitFor();
    await page.getByRole('tab', { name: zh.common.frequent }).click();
    await expect.poll(() => rowTexts(page)).toEqual(['keep me']);
    await page.getByRole('tab', { name: zh.common.history }).click();

    // Declined, then accepted.
    const maybe = page.getByRole('option').filter({ hasText: 'maybe' });
    for (const [answer, expected] of [
      [{ answer: 'escape' }, ['maybe', 'keep me']],
      [{ answer: 'button', label: zh.common.ok }, ['keep me']],
    ] as const) {
      await server.answerDialog(answer);
      // A declined delete leaves the menu open; it closes before the next right click.
      if (await page.getByRole('menu').count()) await page.keyboard.press('Escape');
      await maybe.click({ button: 'right' });
      await page.getByRole('menuitem', { name: zh.common.delete }).click();
      await expect.poll(async () => (await server.state()).dialogAnswersLeft).toBe(0);
      await expect.poll(() => historyTexts(server)).toEqual(expected);
      await expect.poll(() => rowTexts(page)).toEqual(expected);
    }
    const dialogs = (await server.state()).dialogs;
    expect(dialogs.at(-1)).toMatchObject({ type: 'message', message: zh.menu.confirmDelete });
  });

  test('Ctrl+Backspace erases a word of the search; an entry deleted from the empty box comes back with Undo', async () => {
    const { server } = program;
    const page = await program.open('panel');
    for (const text of ['kubectl get pods', 'kubectl logs']) await server.copy(text, EDITOR);
    await summonPanel(server);
    const box = page.getByRole('combobox');
    await box.pressSequentially('kubectl lo');
    await expect.poll(() => rowTexts(page)).toEqual(['kubectl logs']);
    await page.keyboard.press('Control+Backspace');
    await expect.poll(() => box.inputValue()).toBe('kubectl ');
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Backspace');
    await expect.poll(() => rowTexts(page)).toEqual(['kubectl logs', 'kubectl get pods']);

    await page.keyboard.press('Control+Backspace');
    await expect.poll(() => rowTexts(page)).toEqual(['kubectl get pods']);
    await page.getByRole('button', { name: zh.common.undo }).click();
    await expect.poll(() => rowTexts(page)).toEqual(['kubectl logs', 'kubectl get pods']);
    // Hiding the panel carries out waiting deletes at once: none is left.
    await page.keyboard.press('Escape');
    await expect.poll(async () => (await server.window('panel'))?.visible).toBe(false);
    expect(await historyTexts(server)).toEqual(['kubectl logs', 'kubectl get pods']);
  });

  test('rows: the search match stays visible in a long entry; the shortcut badges keep one column', async () => {
    const { server } = program;
    const page = await program.open('panel');
    const long = `${'lorem ipsum dolor sit amet '.repeat(6)}needle${' consectetur adipiscing'.repeat(6)}`;
    await server.copy('plain entry', EDITOR);
    await server.copy(long, EDITOR);
    // A pinned entry carries a tag beside its badge.
    const plainId = (await historyClips(server)).find((c) => c.content === 'plain entry')!.id;
    await server.call('ClipService', 'Pin', [plainId, true]);
    await summonPanel(server);
    await expect.poll(async () => (await rowTexts(page)).length).toBe(2);
    const badgeRights = await page.locator('.shortcut-badge').evaluateAll((els) => els.map((e) => Math.round(e.getBoundingClientRect().right)));
    expect(new Set(badgeRights).size).toBe(1);

    await page.getByRole('combobox').fill('needle');
    const mark = page.locator('mark.search-highlight');
    await mark.waitFor();
    const [markBox, textBox] = await Promise.all([mark.boundingBox(), page.locator('.clip-row .row-text').first().boundingBox()]);
    expect(markBox!.x).toBeGreaterThanOrEqual(textBox!.x);
    expect(markBox!.x + markBox!.width).toBeLessThanOrEqual(textBox!.x + textBox!.width);
  });

  test('a long history loads block by block as the list scrolls to its end', async () => {
    const { server } = program;
    const page = await program.open('panel');
    for (let i = 1; i <= 150; i++) await server.copy(`entry ${i}`, EDITOR);
    await summonPanel(server);
    await expect.poll(async () => (await rowTexts(page))[0]).toBe('entry 150');

    const list = page.getByRole('listbox', { name: zh.common.history });
    await list.evaluate((el) => el.scrollTo({ top: el.scrollHeight }));
    await expect.poll(async () => (await rowTexts(page)).slice(-3)).toEqual(['entry 3', 'entry 2', 'entry 1']);
    // Every row on screen is loaded, in order, with no gap between blocks.
    const shown = await rowTexts(page);
    const numbers = shown.map((t) => Number(t.replace('entry ', '')));
    expect(numbers).toEqual(numbers.map((_, i) => numbers[0] - i));
    expect(await page.locator('.clip-row.placeholder:visible').count()).toBe(0);
  });

  test('a click copies the row, a double click pastes it', async () => {
    const { server } = program;
    const page = await program.open('panel');
    for (const text of ['older', 'newer']) await server.copy(text, EDITOR);
    await server.copy('from elsewhere');
    await summonPanel(server);

    await page.getByRole('option').filter({ hasText: 'older' }).click();
    await expect.poll(async () => (await server.state()).clipboard).toBe('older');
    await statusShown(page, zh.toast.copied);
    expect(await editorText(server)).toBe('');

    await summonPanel(server);
    await page.getByRole('option').filter({ hasText: 'newer' }).dblclick();
    await expect.poll(() => editorText(server)).toBe('newer');
  });

  test('hovering a row shows the full text in the native preview once hover preview is on', async () => {
    const { server } = program;
    await updateSettings(server, { previewHoverEnabled: true });
    const long = `line one of a long note\n${'words '.repeat(60)}\nthe last line`;
    const page = await program.open('panel');
    await server.copy(long, EDITOR);
    await server.copy('short one', EDITOR);
    await summonPanel(server);

    await page.getByRole('option').filter({ hasText: 'line one' }).hover();
    await expect.poll(async () => (await server.state()).preview).toMatchObject({ visible: true, text: long });
    await page.mouse.move(5, 5);
    await expect.poll(async () => (await server.state()).preview.visible).toBe(false);
  });
});

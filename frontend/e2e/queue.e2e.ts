// The paste queue from the panel: turn it on, copy into it, reorder and
// delete by dragging, then drain it with Ctrl+V in the editor.
import { describe, expect, test } from 'vitest';
import { EDITOR, editorText, rowTexts, statusShown, summonPanel, texts, useProgram } from './support/fixture';

const zh = texts.zh;

// With the queue on, every copy makes the program write the queue's head back
// to the clipboard, and for 400 ms after its own write the program takes any
// clipboard change for that write. A person copies more slowly than that.
const HUMAN_PAUSE_MS = 500;
const humanPause = () => new Promise((resolve) => setTimeout(resolve, HUMAN_PAUSE_MS));

describe('paste queue', () => {
  const program = useProgram();

  test('queued copies reorder by drag, drop on the footer deletes, Ctrl+V drains and turns the queue off', async () => {
    const { server } = program;
    const page = await program.open('panel');
    await summonPanel(server);

    await page.getByRole('tab', { name: zh.common.queue }).click();
    await page.getByRole('button', { name: zh.queuePanel.enable }).click();
    // The panel stays in front while the user copies in the editor.
    await page.getByRole('button', { name: zh.app.keepFront }).click();
    await expect.poll(() => server.call('QueueService', 'IsPinWindow')).toBe(true);

    for (const text of ['first', 'second', 'third', 'fourth']) {
      await server.copy(text, EDITOR);
      await humanPause();
    }
    await expect.poll(() => rowTexts(page)).toEqual(['first', 'second', 'third', 'fourth']);
    expect((await server.window('panel'))?.visible).toBe(true);

    const row = (text: string) => page.getByRole('option').filter({ hasText: text });
    // Onto the upper half of the first row: the dragged entry goes before it.
    await row('third').locator('.queue-grip').dragTo(row('first'), { targetPosition: { x: 40, y: 4 } });
    await expect.poll(() => rowTexts(page)).toEqual(['third', 'first', 'second', 'fourth']);

    // The delete zone replaces the footer only once a drag is under way.
    await row('second').locator('.queue-grip').hover();
    await page.mouse.down();
    await row('fourth').hover();
    await page.getByText(zh.queuePanel.dropToDelete).hover();
    await page.mouse.up();
    await expect.poll(() => rowTexts(page)).toEqual(['third', 'first', 'fourth']);
    await expect(row('third').locator('.tag-next').count()).resolves.toBe(1);

    // Each Ctrl+V pastes the head; the next head is on the clipboard before
    // the user's next Ctrl+V is taken as a queue paste again.
    await server.control('focus', { app: EDITOR });
    let pasted = '';
    for (const [head, next] of [['third', 'first'], ['first', 'fourth'], ['fourth', null]] as const) {
      await server.keys('Control+V');
      pasted += head;
      await expect.poll(() => editorText(server)).toBe(pasted);
      if (next) await expect.poll(async () => (await server.state()).clipboard).toBe(next);
    }

    await statusShown(page, zh.toast.queueDrained);
    expect(await server.call('QueueService', 'IsEnabled')).toBe(false);
    expect((await server.call<{ queueEnabled: boolean }>('SettingsService', 'GetSettings')).queueEnabled).toBe(false);
    await page.getByRole('button', { name: zh.queuePanel.enable }).waitFor();
  });
});

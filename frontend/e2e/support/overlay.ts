// A picture of the panel with a native overlay beside it. A browser tab has no
// native windows: the overlay is drawn from what the simulated overlay port
// was given (its text and desktop bounds) in the style the port draws with.
import type { Page } from 'playwright-core';
import type { DeskRect, Overlay } from './devserver';

function escapeHTML(text: string): string {
  return text.replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);
}

function overlayHTML(overlay: Overlay, left: number, top: number): string {
  const { bounds, style } = overlay;
  const inset = style.textInsets;
  const border = style.border ? `1px solid ${style.border}` : 'none';
  const wrap = style.wrapped
    ? 'white-space: pre-wrap; overflow-wrap: anywhere;'
    : 'white-space: nowrap; text-overflow: ellipsis; display: flex; align-items: center; justify-content: center;';
  return `<div style="position: absolute; box-sizing: border-box; overflow: hidden;
      left: ${left}px; top: ${top}px; width: ${bounds.right - bounds.left}px; height: ${bounds.bottom - bounds.top}px;
      background: ${style.background}; border: ${border}; color: ${style.text};
      padding: ${inset.top}px ${inset.right}px ${inset.bottom}px ${inset.left}px;
      font: ${style.font.weight} ${style.font.charHeight}px '${style.font.face}', system-ui, sans-serif, 'Noto Color Emoji';
      ${wrap}">${escapeHTML(overlay.text)}</div>`;
}

/**
 * Draws the panel's picture and the overlay where they are on the desktop, on
 * one canvas just large enough for both, and returns that page (close it).
 */
export async function panelWithOverlay(panel: Page, panelBounds: DeskRect, overlay: Overlay): Promise<Page> {
  const shot = (await panel.screenshot({ animations: 'disabled' })).toString('base64');
  const o = overlay.bounds;
  const left = Math.min(panelBounds.left, o.left);
  const top = Math.min(panelBounds.top, o.top);
  const width = Math.max(panelBounds.right, o.right) - left;
  const height = Math.max(panelBounds.bottom, o.bottom) - top;

  const page = await panel.context().newPage();
  await page.setViewportSize({ width, height });
  await page.setContent(`<!doctype html><html><body style="margin: 0; background: #8a8f98;">
    <img alt="" src="data:image/png;base64,${shot}" style="position: absolute;
      left: ${panelBounds.left - left}px; top: ${panelBounds.top - top}px;
      width: ${panelBounds.right - panelBounds.left}px; height: ${panelBounds.bottom - panelBounds.top}px;" />
    ${overlayHTML(overlay, o.left - left, o.top - top)}
  </body></html>`);
  await page.evaluate(() => document.fonts.ready);
  return page;
}

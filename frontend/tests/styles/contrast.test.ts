// WCAG contrast of the palette's pairs in both themes: 4.5:1 for text,
// 3:1 for controls. Reads the theme variables from the style sheet.
/// <reference types="node" />
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

// Vitest runs in the front end's folder; it would hand a style sheet import over empty.
const css = readFileSync(resolve(process.cwd(), 'src/styles/base.css'), 'utf8');

function block(selector: string): Record<string, string> {
  const start = css.indexOf(`${selector} {`);
  const body = css.slice(start, css.indexOf('}', start));
  return Object.fromEntries([...body.matchAll(/--([\w-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2].trim()]));
}
const light = block(':root');
const themes = { light, dark: { ...light, ...block(':root.dark') } };

type RGB = [number, number, number];
const WHITE: RGB = [1, 1, 1];

function hsl(value: string): RGB {
  const [h, s, l] = value.split(/\s+/).map((x) => Number.parseFloat(x));
  const a = (s / 100) * Math.min(l / 100, 1 - l / 100);
  const f = (n: number) => {
    const k = (n + h / 30) % 12;
    return l / 100 - a * Math.max(-1, Math.min(k - 3, 9 - k, 1));
  };
  return [f(0), f(8), f(4)];
}
const over = (fg: RGB, alpha: number, bg: RGB): RGB => fg.map((c, i) => c * alpha + bg[i] * (1 - alpha)) as RGB;
const luminance = (c: RGB) =>
  c
    .map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4))
    .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
function ratio(a: RGB, b: RGB): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

describe.each(Object.entries(themes))('%s theme', (_name, v) => {
  const c = (name: string) => hsl(v[name]);
  const card = c('card');
  const selectedRow = over(c('primary'), Number(v['selected-alpha']), card);
  const switchOff = over(c('muted-foreground'), Number(v['switch-off-alpha']), card);
  const pairs: Array<[string, RGB, RGB, number]> = [
    ['next tag and queue badge', c('primary-foreground'), c('primary'), 4.5],
    ['pinned tag', c('pinned-fg'), c('pinned-bg'), 4.5],
    ['sensitive tag', c('sensitive-fg'), c('sensitive-bg'), 4.5],
    ['search highlight', c('highlight-fg'), over(c('primary'), Number(v['highlight-alpha']), card), 4.5],
    ['search highlight in the selected row', c('highlight-fg'), over(c('primary'), 0.28, selectedRow), 4.5],
    ['muted text', c('muted-foreground'), c('background'), 4.5],
    ['error message and danger button', c('destructive-foreground'), c('destructive'), 4.5],
    ['danger text', c('destructive'), c('popover'), 4.5],
    ['switch off against the card', switchOff, card, 3],
    ['switch thumb off', WHITE, switchOff, 3],
    ['switch on against the card', c('primary'), card, 3],
    ['switch thumb on', c('primary-foreground'), c('primary'), 3],
    ['focus ring', c('ring'), c('background'), 3],
  ];
  it.each(pairs)('%s', (_pair, fg, bg, min) => {
    expect(ratio(fg, bg)).toBeGreaterThanOrEqual(min);
  });
});

import { describe, expect, it } from 'vitest';
import { applyLanguage, createI18n, i18n, normaliseLanguage } from '../../src/i18n';
import { enUS } from '../../src/i18n/en-US';
import { zhCN } from '../../src/i18n/zh-CN';

function keys(tree: object, prefix = ''): string[] {
  return Object.entries(tree).flatMap(([k, v]) =>
    typeof v === 'string' ? [prefix + k] : keys(v as object, `${prefix}${k}.`),
  );
}

describe('dictionaries', () => {
  it('have the same tree of keys in both languages', () => {
    expect(keys(enUS).sort()).toEqual(keys(zhCN).sort());
  });

  // Each language's own plural rules pick the form.
  it.each([
    ['en-US', 1, '1 match'],
    ['en-US', 2, '2 matches'],
    ['en-US', 0, '0 matches'],
    ['zh-CN', 1, '1 条匹配'],
    ['zh-CN', 5, '5 条匹配'],
  ])('in %s count %i as %j', (lang, count, text) => {
    expect(i18n.getFixedT(lang)('historyPanel.matchCount', { count, shown: String(count) })).toBe(text);
  });

  it('keep the placeholders of each text', () => {
    const placeholders = (s: string) => (s.match(/\{\{\w+\}\}/g) ?? []).sort();
    const en = new Map(keys(enUS).map((k) => [k, i18n.getFixedT('en-US')(k)]));
    for (const k of keys(zhCN)) {
      expect(placeholders(en.get(k) ?? ''), k).toEqual(placeholders(i18n.getFixedT('zh-CN')(k)));
    }
  });

  it('fall back to the Chinese text for a key the English dictionary lacks', () => {
    const instance = createI18n({
      'zh-CN': { translation: { toast: { copied: '已复制', pasted: '已粘贴到当前应用' } } },
      'en-US': { translation: { toast: { copied: 'Copied' } } },
    });
    instance.changeLanguage('en-US');
    expect(instance.t('toast.copied')).toBe('Copied');
    expect(instance.t('toast.pasted')).toBe('已粘贴到当前应用');
  });

  it('do not HTML-escape interpolated values', () => {
    expect(i18n.getFixedT('en-US')('toast.exported', { name: '<a&b>.json' })).toBe('Exported: <a&b>.json');
  });
});

describe('language', () => {
  it.each([
    ['en-US', 'en-US'],
    ['zh-CN', 'zh-CN'],
    ['', 'zh-CN'],
    ['en', 'zh-CN'],
    ['fr-FR', 'zh-CN'],
    [undefined, 'zh-CN'],
  ])('%j shows %s', (code, expected) => {
    expect(normaliseLanguage(code)).toBe(expected);
  });

  it('switches the texts and the document language', () => {
    applyLanguage('en-US');
    expect(i18n.t('common.history')).toBe('History');
    expect(document.documentElement.lang).toBe('en-US');
    applyLanguage('en');
    expect(i18n.t('common.history')).toBe('历史');
    expect(document.documentElement.lang).toBe('zh-CN');
  });
});

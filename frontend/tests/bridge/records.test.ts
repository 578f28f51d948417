import { describe, expect, it } from 'vitest';
import { toClip, toHistoryPage, toImportResult, toSettings, toUpdateInfo } from '../../src/bridge/records';

describe('record completion', () => {
  it('fills absent keys of a clip but gives lastUsedAt no default', () => {
    expect(toClip({ id: 7, content: 'x' })).toEqual({
      id: 7,
      content: 'x',
      contentHash: '',
      createdAt: 0,
      useCount: 0,
      pinned: false,
      source: '',
      isSensitive: false,
    });
    expect(toClip({ id: 1, lastUsedAt: 5 }).lastUsedAt).toBe(5);
  });

  it('turns null lists and maps into empty ones', () => {
    expect(toHistoryPage({ list: null, total: 3 }).list).toEqual([]);
    expect(toHistoryPage(null)).toEqual({ list: [], hasMore: false, totalCapped: false });
    expect(toUpdateInfo({ changelogs: null }).changelogs).toEqual({});
  });

  it('leaves the history total absent when the service sent none', () => {
    expect(toHistoryPage({ list: [] }).total).toBeUndefined();
    expect(toHistoryPage({ list: [], total: 0 }).total).toBe(0);
  });

  it('reads the counts the service adds to a page and an import', () => {
    expect(toHistoryPage({ list: [], total: 1030, totalCapped: true })).toMatchObject({ total: 1030, totalCapped: true });
    expect(toImportResult({ imported: 500, skipped: 1, dropped: 20 })).toEqual({ imported: 500, skipped: 1, dropped: 20 });
    expect(toImportResult({ imported: 2, skipped: 0 }).dropped).toBe(0);
  });

  it('reads how far a pattern looked and the suggested spellings, dropping what is malformed', () => {
    expect(toHistoryPage({ list: [], patternChecked: 5000, suggestions: ['creme', 3, null] })).toMatchObject({
      patternChecked: 5000,
      suggestions: ['creme'],
    });
    const plain = toHistoryPage({ list: [], patternChecked: 'x', suggestions: 'creme' });
    expect(plain.patternChecked).toBeUndefined();
    expect(plain.suggestions).toBeUndefined();
  });

  it('keeps the service defaults of switches that are on unless stored off', () => {
    const s = toSettings({});
    expect(s).toMatchObject({
      usageStatsEnabled: true,
      collectSecrets: true,
      redactSecrets: true,
      previewSpaceEnabled: true,
      maxTextMb: 4,
      previewHoverEnabled: false,
      language: '',
    });
    expect(toSettings({ collectSecrets: false, maxTextMb: 0 })).toMatchObject({ collectSecrets: false, maxTextMb: 0 });
  });

  it('treats values of the wrong type as absent', () => {
    expect(toClip({ id: '3', pinned: 'yes' })).toMatchObject({ id: 0, pinned: false });
    expect(toUpdateInfo({ changelogs: { 'zh-CN': 'a', 'en-US': 4 } }).changelogs).toEqual({ 'zh-CN': 'a' });
  });
});

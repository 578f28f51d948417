// A mock bridge installed as the page's transport, and an in-memory set of
// services behind it that behave like the real ones where the views care.
import { setTransport } from '../../src/bridge/bridge';
import { createMockBridge, type MockBridge } from '../../src/bridge/mock';
import type { Clip, QueueItemDTO, SettingsData } from '../../src/bridge/types';
import { toSettings } from '../../src/bridge/records';

export function installMockBridge(insideShell = false): MockBridge {
  const mock = createMockBridge(insideShell);
  setTransport(mock.transport);
  return mock;
}

export function makeClip(id: number, content: string, extra: Partial<Clip> = {}): Clip {
  return {
    id,
    content,
    contentHash: `h${id}`,
    createdAt: 1_700_000_000 + id,
    useCount: 0,
    pinned: false,
    source: 'watch',
    isSensitive: false,
    ...extra,
  };
}

export interface FakeServices {
  mock: MockBridge;
  clips: Clip[];
  queue: QueueItemDTO[];
  queueEnabled: boolean;
  settings: SettingsData;
}

/** Services over in-memory state: history listing with substring search, favourites, queue, settings. */
export function installFakeServices(clips: Clip[], settings: Partial<SettingsData> = {}): FakeServices {
  const mock = installMockBridge();
  const state: FakeServices = {
    mock,
    clips,
    queue: [],
    queueEnabled: false,
    settings: { ...toSettings({ language: 'zh-CN', theme: 'light', previewHoverDelayMs: 'ms500' }), ...settings },
  };
  const matching = (keyword: string) =>
    state.clips.filter((c) => c.content.toLowerCase().includes(keyword.trim().toLowerCase()));
  mock.handle('ClipService.ListHistory', (offset: number, limit: number, keyword: string) => {
    const all = matching(keyword);
    const list = all.slice(offset, offset + limit);
    return { list, total: all.length, hasMore: offset + list.length < all.length };
  });
  mock.handle('ClipService.ListFrequent', () => state.clips.filter((c) => c.pinned));
  mock.handle('ClipService.Delete', (id: number) => {
    state.clips = state.clips.filter((c) => c.id !== id);
  });
  mock.handle('ClipService.Pin', (id: number, pinned: boolean) => {
    state.clips = state.clips.map((c) => (c.id === id ? { ...c, pinned } : c));
  });
  mock.handle('ClipService.ShowHoverPreviewByID', () => true);
  mock.handle('ClipService.ShowHoverPreview', () => true);
  mock.handle('QueueService.ListQueue', () => state.queue);
  mock.handle('QueueService.IsEnabled', () => state.queueEnabled);
  mock.handle('QueueService.Enable', (on: boolean) => {
    state.queueEnabled = on;
    if (!on) state.queue = [];
  });
  mock.handle('QueueService.IsPinWindow', () => false);
  mock.handle('QueueService.NextIndex', () => (state.queue.length ? 0 : -1));
  mock.handle('SettingsService.GetSettings', () => state.settings);
  return state;
}

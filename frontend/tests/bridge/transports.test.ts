import { afterEach, describe, expect, it, vi } from 'vitest';
import { call, on, setTransport } from '../../src/bridge/bridge';
import { devserverTransport, findToken } from '../../src/bridge/devserver';
import { webkitTransport, webview2Transport } from '../../src/bridge/native';
import { BridgeError, userErrorText } from '../../src/bridge/transport';

type Posted = Record<string, unknown>;

function fakeWebkitWindow() {
  const posted: Posted[] = [];
  const w = {
    webkit: { messageHandlers: { kelvarine: { postMessage: (m: string) => posted.push(JSON.parse(m)) } } },
  } as unknown as Window & { __kelvarine: { receive(m: unknown): void } };
  return { w, posted };
}

describe('desktop web view transports', () => {
  it('Linux: posts JSON calls and settles them from the evaluated answers, in any order', async () => {
    const { w, posted } = fakeWebkitWindow();
    setTransport(webkitTransport(w)!);
    const a = call('ClipService', 'ListFrequent', [50]);
    const b = call('ClipService', 'Delete', [9]);
    expect(posted).toEqual([
      { type: 'call', id: 1, service: 'ClipService', method: 'ListFrequent', args: [50] },
      { type: 'call', id: 2, service: 'ClipService', method: 'Delete', args: [9] },
    ]);
    w.__kelvarine.receive({ type: 'result', id: 2, error: 'store not ready' });
    w.__kelvarine.receive(JSON.stringify({ type: 'result', id: 1, result: [] }));
    await expect(a).resolves.toEqual([]);
    await expect(b).rejects.toEqual(new BridgeError('store not ready'));
  });

  it('delivers events to every subscriber until it unsubscribes; unknown answers are ignored', () => {
    const { w } = fakeWebkitWindow();
    setTransport(webkitTransport(w)!);
    const first = vi.fn();
    const second = vi.fn();
    const off = on('queue:changed', first);
    on('queue:changed', second);
    w.__kelvarine.receive({ type: 'event', name: 'queue:changed', data: [{ id: 1 }] });
    off();
    w.__kelvarine.receive({ type: 'event', name: 'queue:changed', data: null });
    w.__kelvarine.receive({ type: 'result', id: 999, result: 1 });
    w.__kelvarine.receive('not json');
    expect(first).toHaveBeenCalledTimes(1);
    expect(second.mock.calls).toEqual([[[{ id: 1 }]], [null]]);
  });

  it('Windows: posts objects and reads answers from message events', async () => {
    const posted: Posted[] = [];
    let deliver: (e: { data: unknown }) => void = () => undefined;
    const w = {
      chrome: {
        webview: {
          postMessage: (m: Posted) => posted.push(m),
          addEventListener: (_: string, cb: typeof deliver) => (deliver = cb),
        },
      },
    } as unknown as Window;
    setTransport(webview2Transport(w)!);
    const p = call('UpdateService', 'GetAppVersion');
    expect(posted[0]).toMatchObject({ type: 'call', service: 'UpdateService', method: 'GetAppVersion', args: [] });
    deliver({ data: { type: 'result', id: posted[0].id, result: '1.1.7' } });
    await expect(p).resolves.toBe('1.1.7');
  });

  it('finds no native transport outside the web views', () => {
    expect(webkitTransport({} as Window)).toBeNull();
    expect(webview2Transport({} as Window)).toBeNull();
  });
});

describe('devserver transport', () => {
  afterEach(() => vi.unstubAllGlobals());

  function fakeWindow(reply: () => Response, search = '?token=s3cr%20t') {
    const fetch = vi.fn(async (_url: string, _init: RequestInit) => reply());
    const sources: Array<{ url: string; onmessage: ((e: MessageEvent<string>) => void) | null }> = [];
    class FakeEventSource {
      onmessage: ((e: MessageEvent<string>) => void) | null = null;
      constructor(public url: string) {
        sources.push(this);
      }
    }
    const w = { fetch, EventSource: FakeEventSource, location: { search }, document } as unknown as Window;
    return { w, fetch, sources };
  }

  it('posts the call with the bearer token and returns the result', async () => {
    const { w, fetch } = fakeWindow(() => new Response(JSON.stringify({ result: { imported: 2 } })));
    const t = devserverTransport(w, findToken(w));
    await expect(t.call('ClipService', 'ImportHistoryFromFile', [])).resolves.toEqual({ imported: 2 });
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe('/api/call');
    expect(init.method).toBe('POST');
    expect((init.headers as Record<string, string>).Authorization).toBe('Bearer s3cr t');
    expect(JSON.parse(init.body as string)).toEqual({ service: 'ClipService', method: 'ImportHistoryFromFile', args: [] });
  });

  it.each([
    ['a service error', () => new Response(JSON.stringify({ error: 'queue is empty' })), 'queue is empty'],
    ['a refused token', () => new Response(JSON.stringify({ error: 'unauthorized' }), { status: 401 }), 'unauthorized'],
    ['a status without body', () => new Response('oops', { status: 500 }), 'HTTP 500'],
  ])('fails with %s', async (_n, reply, text) => {
    const { w } = fakeWindow(reply);
    await expect(devserverTransport(w, 't').call('QueueService', 'PasteNext', [])).rejects.toThrow(text);
  });

  it('reads events from the stream with the token in the URL', () => {
    const { w, sources } = fakeWindow(() => new Response('{}'));
    const sink = vi.fn();
    devserverTransport(w, 'a&b').listen(sink);
    expect(sources[0].url).toBe('/api/events?token=a%26b');
    sources[0].onmessage!({ data: JSON.stringify({ name: 'panel:shown', data: true }) } as MessageEvent<string>);
    sources[0].onmessage!({ data: 'garbage' } as MessageEvent<string>);
    expect(sink.mock.calls).toEqual([['panel:shown', true]]);
  });

  it('takes the token from the meta tag when the URL has none', () => {
    const meta = document.createElement('meta');
    meta.name = 'kelvarine-token';
    meta.content = 'from-meta';
    document.head.appendChild(meta);
    const { w } = fakeWindow(() => new Response('{}'), '');
    expect(findToken(w)).toBe('from-meta');
    meta.remove();
  });
});

describe('service errors as the user reads them', () => {
  // The program's messages for the user come in the interface language; its
  // internal errors are short lower-case English texts.
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ['a Chinese message', '「粘贴上一项」与「打开/关闭面板」快捷键冲突（Alt+C）', '「粘贴上一项」与「打开/关闭面板」快捷键冲突（Alt+C）'],
    ['an English message', 'The file is not valid JSON', 'The file is not valid JSON'],
    ['an English message opening with a label', '“Paste previous item” and “Open/close panel” have the same shortcut (Alt+C)', '“Paste previous item” and “Open/close panel” have the same shortcut (Alt+C)'],
    ['an English message with a cause', 'Launch at login could not be changed: access denied', 'Launch at login could not be changed: access denied'],
    ['an internal error', 'store not ready', 'Save failed'],
    ['an internal error with punctuation', 'sql: no rows in result set', 'Save failed'],
    ['no text', '', 'Save failed'],
  ])('%s', (_name, message, shown) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(userErrorText(new BridgeError(message), 'Save failed')).toBe(shown);
  });
});

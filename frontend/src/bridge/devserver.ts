// Transport of the loopback devserver (protocol in frontend/BRIDGE.md):
// calls are POST /api/call, events arrive as Server-Sent Events.
import { BridgeError, type EventSink, type Transport } from './transport';

export const TOKEN_META = 'kelvarine-token';

/** The access token: ?token= in the page URL, else the kelvarine-token meta tag. */
export function findToken(w: Window): string {
  const fromUrl = new URLSearchParams(w.location.search).get('token');
  if (fromUrl) return fromUrl;
  const meta = w.document.querySelector<HTMLMetaElement>(`meta[name="${TOKEN_META}"]`);
  return meta?.content ?? '';
}

export function devserverTransport(w: Window, token: string): Transport {
  return {
    insideShell: false,
    async call(service, method, args) {
      const res = await w.fetch('/api/call', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
        body: JSON.stringify({ service, method, args }),
      });
      let body: unknown = null;
      try {
        body = await res.json();
      } catch {
        body = null;
      }
      const b = (body ?? {}) as Record<string, unknown>;
      if (typeof b.error === 'string') throw new BridgeError(b.error);
      if (!res.ok) throw new BridgeError(`HTTP ${res.status}`);
      return b.result ?? null;
    },
    listen(sink: EventSink) {
      const Source = (w as Window & typeof globalThis).EventSource;
      if (typeof Source !== 'function') return;
      const source = new Source(`/api/events?token=${encodeURIComponent(token)}`);
      source.onmessage = (e: MessageEvent<string>) => {
        try {
          const m = JSON.parse(e.data) as Record<string, unknown>;
          if (typeof m.name === 'string') sink(m.name, m.data ?? null);
        } catch {
          // a malformed event is dropped
        }
      };
    },
  };
}

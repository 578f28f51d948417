// Transports of the two desktop web views. Both carry the same messages:
//
//   page -> native  {"type":"call","id":<n>,"service":"ClipService","method":"ListHistory","args":[0,30,""]}
//   native -> page  {"type":"result","id":<n>,"result":<any JSON>}      success (result may be absent/null)
//                   {"type":"result","id":<n>,"error":"<text>"}         failure, text shown to the user
//                   {"type":"event","name":"queue:changed","data":<any JSON>}
//
// Linux (WebKitGTK): the page posts the call message as a JSON string to the
// script message handler "kelvarine" (window.webkit.messageHandlers.kelvarine);
// the native side answers by evaluating `window.__kelvarine.receive(<message>)`
// with the message as a JS object literal (a JSON string is accepted as well).
// Windows (WebView2): the page posts the call message as an object through
// window.chrome.webview.postMessage (read natively as WebMessageAsJson); the
// native side answers with PostWebMessageAsJson, delivered as a "message" event.
import { BridgeError, type EventSink, type Transport } from './transport';

interface WebkitHost {
  webkit?: { messageHandlers?: { kelvarine?: { postMessage(msg: string): void } } };
}
interface WebView2Host {
  chrome?: {
    webview?: {
      postMessage(msg: unknown): void;
      addEventListener(type: 'message', cb: (e: { data: unknown }) => void): void;
    };
  };
}
interface ReceiverHost {
  __kelvarine?: { receive(msg: unknown): void };
}

type Pending = { resolve(v: unknown): void; reject(e: Error): void };

/** Correlates answers with calls and hands events to the sink. */
class Channel {
  private nextId = 1;
  private pending = new Map<number, Pending>();
  private sink: EventSink | null = null;

  constructor(private readonly post: (msg: Record<string, unknown>) => void) {}

  call(service: string, method: string, args: unknown[]): Promise<unknown> {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      try {
        this.post({ type: 'call', id, service, method, args });
      } catch (err) {
        this.pending.delete(id);
        reject(new BridgeError(err instanceof Error ? err.message : String(err)));
      }
    });
  }

  listen(sink: EventSink): void {
    this.sink = sink;
  }

  receive(raw: unknown): void {
    let msg: unknown = raw;
    if (typeof raw === 'string') {
      try {
        msg = JSON.parse(raw);
      } catch {
        return;
      }
    }
    if (msg === null || typeof msg !== 'object') return;
    const m = msg as Record<string, unknown>;
    if (m.type === 'event' && typeof m.name === 'string') {
      this.sink?.(m.name, m.data ?? null);
    } else if (m.type === 'result' && typeof m.id === 'number') {
      const p = this.pending.get(m.id);
      if (!p) return;
      this.pending.delete(m.id);
      if (typeof m.error === 'string') p.reject(new BridgeError(m.error));
      else p.resolve(m.result ?? null);
    }
  }
}

function channelTransport(channel: Channel): Transport {
  return {
    insideShell: true,
    call: (s, m, a) => channel.call(s, m, a),
    listen: (sink) => channel.listen(sink),
  };
}

export function webkitTransport(w: Window): Transport | null {
  const handler = (w as unknown as WebkitHost).webkit?.messageHandlers?.kelvarine;
  if (!handler) return null;
  const channel = new Channel((msg) => handler.postMessage(JSON.stringify(msg)));
  (w as unknown as ReceiverHost).__kelvarine = { receive: (msg) => channel.receive(msg) };
  return channelTransport(channel);
}

export function webview2Transport(w: Window): Transport | null {
  const view = (w as unknown as WebView2Host).chrome?.webview;
  if (!view) return null;
  const channel = new Channel((msg) => view.postMessage(msg));
  view.addEventListener('message', (e) => channel.receive(e.data));
  return channelTransport(channel);
}

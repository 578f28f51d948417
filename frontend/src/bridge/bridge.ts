// call(service, method, args) and on(event, cb) over whichever transport the
// page runs in: the Linux or Windows web view, the devserver, or a test mock.
import { devserverTransport, findToken } from './devserver';
import { webkitTransport, webview2Transport } from './native';
import { BridgeError, type Transport } from './transport';

type Listener = (data: unknown) => void;

const listeners = new Map<string, Set<Listener>>();
let transport: Transport | null = null;

function dispatch(name: string, data: unknown): void {
  for (const cb of [...(listeners.get(name) ?? [])]) {
    try {
      cb(data);
    } catch (err) {
      console.error(`event ${name} listener failed`, err);
    }
  }
}

const unavailable: Transport = {
  insideShell: false,
  call: () => Promise.reject(new BridgeError('bridge not available')),
  listen: () => undefined,
};

export function detectTransport(w: Window): Transport {
  const native = webkitTransport(w) ?? webview2Transport(w);
  if (native) return native;
  if (w.location.protocol === 'http:' || w.location.protocol === 'https:') {
    return devserverTransport(w, findToken(w));
  }
  return unavailable;
}

/** Replaces the transport (start-up and tests); listeners stay subscribed. */
export function setTransport(t: Transport): void {
  transport = t;
  t.listen(dispatch);
}

function current(): Transport {
  if (!transport) setTransport(detectTransport(window));
  return transport as Transport;
}

export function insideShell(): boolean {
  return current().insideShell;
}

export function call(service: string, method: string, args: unknown[] = []): Promise<unknown> {
  return current().call(service, method, args);
}

/** Subscribes to a named event; returns the unsubscribe function. */
export function on(event: string, cb: Listener): () => void {
  current();
  let set = listeners.get(event);
  if (!set) listeners.set(event, (set = new Set()));
  set.add(cb);
  return () => {
    set.delete(cb);
  };
}

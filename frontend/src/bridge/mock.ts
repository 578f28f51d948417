// In-memory transport: handlers per "Service.Method", a log of every call, and
// events emitted by hand. Used by the unit tests.
import { BridgeError, type EventSink, type Transport } from './transport';

export type MockHandler = (...args: any[]) => unknown;

export interface MockCall {
  service: string;
  method: string;
  args: unknown[];
}

export interface MockBridge {
  transport: Transport;
  calls: MockCall[];
  /** Answer "Service.Method" with the handler's value; a thrown error or rejected promise fails the call. */
  handle(name: string, handler: MockHandler): void;
  emit(name: string, data?: unknown): void;
  /** The calls of one method, in order. */
  callsOf(name: string): unknown[][];
}

export function createMockBridge(insideShell = false): MockBridge {
  const handlers = new Map<string, MockHandler>();
  const calls: MockCall[] = [];
  let sink: EventSink | null = null;
  return {
    calls,
    transport: {
      insideShell,
      async call(service, method, args) {
        calls.push({ service, method, args });
        const h = handlers.get(`${service}.${method}`);
        if (!h) return null;
        try {
          return (await h(...args)) ?? null;
        } catch (err) {
          throw new BridgeError(err instanceof Error ? err.message : String(err));
        }
      },
      listen(s) {
        sink = s;
      },
    },
    handle(name, handler) {
      handlers.set(name, handler);
    },
    emit(name, data = null) {
      sink?.(name, data);
    },
    callsOf(name) {
      return calls.filter((c) => `${c.service}.${c.method}` === name).map((c) => c.args);
    },
  };
}

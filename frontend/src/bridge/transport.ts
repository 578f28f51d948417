export type EventSink = (name: string, data: unknown) => void;

/** How calls and events travel between the page and the native side. */
export interface Transport {
  /** True for the desktop web views, false for the devserver and the mock. */
  readonly insideShell: boolean;
  call(service: string, method: string, args: unknown[]): Promise<unknown>;
  /** Starts event delivery; every event of the bus goes to the sink. */
  listen(sink: EventSink): void;
}

/** A failed call: the message is the service's error text, shown unchanged. */
export class BridgeError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'BridgeError';
  }
}

/** The text of a failed call, or '' when there is none to show. */
export function errorText(err: unknown): string {
  if (err instanceof Error) return err.message;
  if (typeof err === 'string') return err;
  return '';
}

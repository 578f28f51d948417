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

// Internal errors are short lower-case English texts ("store not ready",
// "sql: no rows in result set"); messages meant for the user are not.
const INTERNAL_ERROR = /^[a-z][\x20-\x7e]*$/;

/**
 * The error as the user should read it: a message meant for the user
 * unchanged, an internal text replaced by `fallback` (and logged).
 */
export function userErrorText(err: unknown, fallback: string): string {
  const text = errorText(err);
  if (!text) return fallback;
  if (INTERNAL_ERROR.test(text)) {
    console.error('service error:', text);
    return fallback;
  }
  return text;
}

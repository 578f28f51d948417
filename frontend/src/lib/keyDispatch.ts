// One keydown listener on the window that offers each key press to the active
// handlers, highest priority first, until one consumes it. This fixes the order
// "context menu, then the active list, then the panel" whatever the mount order.
import { useEffect, useRef } from 'react';

export const KeyPriority = { menu: 30, list: 20, panel: 10 } as const;

/** Returns true when it consumed the key (the dispatcher then prevents the default). */
export type KeyHandler = (e: KeyboardEvent) => boolean;

interface Entry {
  priority: number;
  seq: number;
  handler: KeyHandler;
}

const entries: Entry[] = [];
let seq = 0;

function onKeyDown(e: KeyboardEvent): void {
  const ordered = [...entries].sort((a, b) => b.priority - a.priority || b.seq - a.seq);
  for (const entry of ordered) {
    if (!entries.includes(entry)) continue;
    if (entry.handler(e)) {
      e.preventDefault();
      return;
    }
  }
}

export function addKeyHandler(priority: number, handler: KeyHandler): () => void {
  const entry: Entry = { priority, seq: seq++, handler };
  if (entries.length === 0) window.addEventListener('keydown', onKeyDown);
  entries.push(entry);
  return () => {
    const i = entries.indexOf(entry);
    if (i >= 0) entries.splice(i, 1);
    if (entries.length === 0) window.removeEventListener('keydown', onKeyDown);
  };
}

/** Registers the latest handler while enabled. */
export function useKeyHandler(priority: number, handler: KeyHandler, enabled = true): void {
  const ref = useRef(handler);
  ref.current = handler;
  useEffect(() => {
    if (!enabled) return;
    return addKeyHandler(priority, (e) => ref.current(e));
  }, [priority, enabled]);
}

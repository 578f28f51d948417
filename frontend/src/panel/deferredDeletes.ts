// Deletes from the panel wait a few seconds before they reach the store, so
// that the message's Undo can take them back. Hiding the panel or leaving the
// page carries out every waiting delete at once.

export const UNDO_MS = 5000;

interface Waiting {
  timer: ReturnType<typeof setTimeout>;
  commit(): Promise<void>;
}

export class DeferredDeletes {
  private waiting = new Map<number, Waiting>();

  /** Runs `commit` after UNDO_MS unless the returned undo runs first (it then calls `undo`). */
  schedule(id: number, commit: () => Promise<void>, undo: () => void): () => void {
    void this.commitNow(id);
    const timer = setTimeout(() => void this.commitNow(id), UNDO_MS);
    this.waiting.set(id, { timer, commit });
    return () => {
      const entry = this.waiting.get(id);
      if (!entry) return;
      clearTimeout(entry.timer);
      this.waiting.delete(id);
      undo();
    };
  }

  /** Carries out every waiting delete now. */
  flush(): Promise<void> {
    return Promise.all([...this.waiting.keys()].map((id) => this.commitNow(id))).then(() => undefined);
  }

  private commitNow(id: number): Promise<void> {
    const entry = this.waiting.get(id);
    if (!entry) return Promise.resolve();
    clearTimeout(entry.timer);
    this.waiting.delete(id);
    return entry.commit();
  }
}

/** Whether the element takes typed text (so plain letters and arrows belong to it). */
export function isTextField(el: EventTarget | null): boolean {
  if (!(el instanceof HTMLElement)) return false;
  if (el.isContentEditable || el instanceof HTMLTextAreaElement) return true;
  if (!(el instanceof HTMLInputElement)) return false;
  return ['text', 'search', 'url', 'email', 'password', 'number', 'tel', ''].includes(el.type);
}

export const SEARCH_INPUT_CLASS = 'clip-search-input';

export function isSearchInput(el: EventTarget | null): el is HTMLInputElement {
  return el instanceof HTMLInputElement && el.classList.contains(SEARCH_INPUT_CLASS);
}

/** Runs fn after n animation frames. Returns a cancel function. */
export function afterFrames(n: number, fn: () => void): () => void {
  let id = 0;
  let cancelled = false;
  const step = (left: number) => {
    id = requestAnimationFrame(() => {
      if (cancelled) return;
      if (left <= 1) fn();
      else step(left - 1);
    });
  };
  step(n);
  return () => {
    cancelled = true;
    cancelAnimationFrame(id);
  };
}

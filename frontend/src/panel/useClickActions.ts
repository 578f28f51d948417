import { useEffect, useRef } from 'react';

export const CLICK_COPY_DELAY_MS = 120;

/** A click copies 120 ms later unless a double click turns it into a paste. */
export function useClickActions<T>(copy: (item: T) => void, paste: (item: T) => void) {
  const pending = useRef<ReturnType<typeof setTimeout> | null>(null);
  const cancel = () => {
    if (pending.current !== null) clearTimeout(pending.current);
    pending.current = null;
  };
  useEffect(() => cancel, []);
  return {
    click(item: T) {
      cancel();
      pending.current = setTimeout(() => {
        pending.current = null;
        copy(item);
      }, CLICK_COPY_DELAY_MS);
    },
    doubleClick(item: T) {
      cancel();
      paste(item);
    },
  };
}

import { useCallback, useEffect, useRef, useState } from 'react';

export const MESSAGE_MS = 2600;

export type MessageKind = 'ok' | 'error';

export interface PanelMessage {
  text: string;
  kind: MessageKind;
  visible: boolean;
}

/** The transient message line: hidden 2600 ms after the most recent message. */
export function usePanelMessage() {
  const [message, setMessage] = useState<PanelMessage>({ text: '', kind: 'ok', visible: false });
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const show = useCallback((text: string, kind: MessageKind) => {
    if (!text) return;
    if (timer.current !== null) clearTimeout(timer.current);
    setMessage({ text, kind, visible: true });
    timer.current = setTimeout(() => {
      timer.current = null;
      setMessage((m) => ({ ...m, visible: false }));
    }, MESSAGE_MS);
  }, []);

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  return { message, show };
}

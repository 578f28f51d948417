import { useCallback, useEffect, useRef, useState } from 'react';

export const MESSAGE_MS = 2600;

export type MessageKind = 'ok' | 'error';

/** A button in the message, such as Undo; it shows the message for `ms` instead. */
export interface MessageAction {
  label: string;
  run(): void;
  ms: number;
}

export interface PanelMessage {
  text: string;
  kind: MessageKind;
  visible: boolean;
  action?: MessageAction;
}

/** The transient message line: hidden 2600 ms after the most recent message. */
export function usePanelMessage() {
  const [message, setMessage] = useState<PanelMessage>({ text: '', kind: 'ok', visible: false });
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const hide = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    setMessage((m) => ({ ...m, visible: false, action: undefined }));
  }, []);

  const show = useCallback(
    (text: string, kind: MessageKind, action?: MessageAction) => {
      if (!text) return;
      if (timer.current !== null) clearTimeout(timer.current);
      setMessage({ text, kind, visible: true, action });
      timer.current = setTimeout(hide, action?.ms ?? MESSAGE_MS);
    },
    [hide],
  );

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  return { message, show, hide };
}

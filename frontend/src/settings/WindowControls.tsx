import { Copy, Minus, Square, X } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { onWindowStateChange, WindowOps } from '../bridge/shell';

export const RECHECK_AFTER_TOGGLE_MS = 50;

/** Minimise, maximise/restore and close, drawn by the page for the frameless settings window. */
export function WindowControls() {
  const { t } = useTranslation();
  const [maximised, setMaximised] = useState(false);

  const refresh = useCallback(() => {
    WindowOps.isMaximised()
      .then(setMaximised)
      .catch(() => undefined);
  }, []);

  useEffect(() => {
    refresh();
    return onWindowStateChange(refresh);
  }, [refresh]);

  const toggle = () => {
    WindowOps.toggleMaximise().catch(() => undefined);
    setTimeout(refresh, RECHECK_AFTER_TOGGLE_MS);
  };

  const maxLabel = t(maximised ? 'windowControls.restore' : 'windowControls.maximize');
  return (
    <div className="window-controls no-drag" role="group" aria-label={t('windowControls.title')}>
      <button
        type="button"
        className="wc-btn"
        title={t('windowControls.minimize')}
        aria-label={t('windowControls.minimize')}
        onClick={() => WindowOps.minimise().catch(() => undefined)}
      >
        <Minus size={14} />
      </button>
      <button type="button" className="wc-btn" title={maxLabel} aria-label={maxLabel} onClick={toggle}>
        {maximised ? <Copy size={12} /> : <Square size={12} />}
      </button>
      <button
        type="button"
        className="wc-btn wc-close"
        title={t('windowControls.close')}
        aria-label={t('windowControls.close')}
        onClick={() => WindowOps.close().catch(() => undefined)}
      >
        <X size={14} />
      </button>
    </div>
  );
}

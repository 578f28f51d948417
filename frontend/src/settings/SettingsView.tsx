import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { insideShell } from '../bridge/bridge';
import { usePlatform } from '../app/usePlatform';
import { setBackgroundSync } from '../theme';
import { SettingsBody } from './SettingsBody';
import { useSettingsStore } from './useSettingsStore';

export function SettingsView() {
  const { t } = useTranslation();
  // Switched on before the first settings arrive, so their theme paints the native window too.
  useEffect(() => setBackgroundSync(true), []);
  const platform = usePlatform();
  const store = useSettingsStore();

  if (!store.working) {
    return (
      <div className="settings-loading">
        {store.loadError !== null ? (
          <>
            <p role="alert">{store.loadError}</p>
            <button type="button" className="btn" onClick={store.retryLoad}>
              {t('common.retry')}
            </button>
          </>
        ) : (
          t('app.loadingSettings')
        )}
      </div>
    );
  }
  return (
    <SettingsBody
      store={store}
      data={store.working}
      showWindowControls={insideShell() && platform !== 'darwin'}
      platform={platform}
    />
  );
}

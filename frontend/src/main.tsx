import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { I18nextProvider } from 'react-i18next';
import { ErrorBoundary } from './app/ErrorBoundary';
import { i18n } from './i18n';
import { PanelView } from './panel/PanelView';
import { chooseView, guessPlatform, setPlatformClass } from './platform';
import { SettingsView } from './settings/SettingsView';
import { applyTheme } from './theme';
import './styles/app.css';

// Dictionaries are registered when ./i18n loads; then the view, the platform guess and the theme.
const view = chooseView(window.location);
if (view === 'settings') document.documentElement.classList.add('view-settings');
setPlatformClass(guessPlatform(navigator.platform || navigator.userAgent));
applyTheme('system');

createRoot(document.getElementById('root') as HTMLElement).render(
  <StrictMode>
    <I18nextProvider i18n={i18n}>
      <ErrorBoundary>{view === 'settings' ? <SettingsView /> : <PanelView />}</ErrorBoundary>
    </I18nextProvider>
  </StrictMode>,
);

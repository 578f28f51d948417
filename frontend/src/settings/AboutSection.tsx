import { Download, ExternalLink, RefreshCw } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Shell } from '../bridge/shell';
import { BrandMark, Wordmark } from '../app/BrandMark';
import { WEBSITE_URL } from '../config';
import { currentLanguage } from '../i18n';
import { cx } from '../lib/cx';
import { SettingsCard, SettingsRow, Switch } from './controls';
import { releaseNotes, websiteAddress, type useUpdates } from './updates';

export const TAGLINE = '轻量、快速、带先进队列的跨平台剪贴板管理工具';

const A = 'preferences.about.';

export function AboutSection({ updates }: { updates: ReturnType<typeof useUpdates> }) {
  const { t, i18n } = useTranslation();
  const u = updates;
  const language = i18n.language ?? currentLanguage();
  const openUrl = (url: string) => Shell.openURL(url).catch((err) => console.error('open URL failed', err));

  return (
    <>
      <SettingsCard>
        <div className="about-hero">
          <BrandMark size={48} />
          <Wordmark />
          <span className="version-pill">v{u.version}</span>
          <p className="about-tagline">{TAGLINE}</p>
        </div>
      </SettingsCard>

      {u.status === 'available' && u.info && (
        <SettingsCard>
          <div className="update-card">
            <div className="update-head">
              <span className="pulse-dot" aria-hidden />
              <span className="update-title">
                {t(A + 'updateAvailable')}: v{u.info.latestVersion}
              </span>
              <span className="badge-new">{t(A + 'newBadge')}</span>
              {u.info.publishedAt && (
                <span className="update-date">
                  {t(A + 'publishedAt')} {u.info.publishedAt.split('T')[0]}
                </span>
              )}
            </div>
            <pre className="release-notes">{releaseNotes(u.info, language)}</pre>
            <div className="button-group">
              <button type="button" className="btn btn-primary" disabled={u.opening} onClick={() => void u.download()}>
                <Download size={14} />
                {u.opening ? t('common.loading') : t(A + 'downloadNow')}
              </button>
              {u.info.releasePageURL && (
                <button type="button" className="btn" onClick={() => void openUrl(u.info!.releasePageURL)}>
                  <ExternalLink size={14} />
                  {t(A + 'releasePage')}
                </button>
              )}
              <button type="button" className="btn btn-ghost" onClick={() => void u.ignore()}>
                {t(A + 'ignoreVersion')}
              </button>
            </div>
          </div>
        </SettingsCard>
      )}

      {u.status === 'upToDate' && (
        <p className="update-line ok">
          {t(A + 'upToDate')} (v{u.version})
        </p>
      )}
      {u.status === 'error' && (
        <p className="update-line error">
          <span>{u.error || t(A + 'checkFailed')}</span>
          <button type="button" className="btn btn-ghost" onClick={() => void u.check()}>
            {t(A + 'retry')}
          </button>
        </p>
      )}

      <SettingsCard title={t(A + 'title')}>
        <SettingsRow label={t(A + 'update')} hint={t(A + 'updateHint')}>
          <span className="button-group">
            <button
              type="button"
              className="btn"
              disabled={u.status === 'checking'}
              onClick={() => void u.check()}
            >
              <RefreshCw size={14} className={cx(u.status === 'checking' && 'spin')} />
              {u.status === 'checking' ? t(A + 'checking') : t(A + 'checkUpdate')}
            </button>
            <button type="button" className="btn btn-ghost" onClick={u.openDownloadPage}>
              {t(A + 'download')}
            </button>
          </span>
        </SettingsRow>
        <SettingsRow label={t(A + 'autoCheck')} hint={t(A + 'autoCheckHint')}>
          <Switch checked={u.autoCheck} label={t(A + 'autoCheck')} onChange={u.setAutoCheck} />
        </SettingsRow>
        <SettingsRow label={t(A + 'website')} hint={t(A + 'websiteHint')}>
          <button type="button" className="btn" onClick={() => void openUrl(websiteAddress(WEBSITE_URL, language))}>
            <ExternalLink size={14} />
            {t(A + 'openWebsite')}
          </button>
        </SettingsRow>
      </SettingsCard>
    </>
  );
}

import { Download, Trash2, Upload } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { ClipService } from '../bridge/services';
import { userErrorText } from '../bridge/transport';
import { SettingsRow } from './controls';

/** The last part of a path after the last "/" or "\". */
export function baseName(path: string): string {
  return path.split(/[/\\]/).pop() ?? path;
}

export function HistoryActions({ flash }: { flash(text: string, isError: boolean): void }) {
  const { t } = useTranslation();
  const failed = (err: unknown, key: string) => flash(userErrorText(err, t(key)), true);

  const exportHistory = async (pinnedOnly: boolean) => {
    try {
      const path = await ClipService.exportHistoryJSON(pinnedOnly);
      if (path) flash(t('toast.exported', { name: baseName(path) }), false);
    } catch (err) {
      failed(err, 'toast.exportFailed');
    }
  };

  const importHistory = async () => {
    try {
      const r = await ClipService.importHistoryFromFile();
      if (r.imported !== 0 || r.skipped !== 0 || r.dropped !== 0) {
        const key = r.dropped > 0 ? 'toast.importedDropped' : 'toast.imported';
        flash(t(key, { imported: r.imported, skipped: r.skipped, dropped: r.dropped }), false);
      }
    } catch (err) {
      failed(err, 'toast.importFailed');
    }
  };

  const clear = async (all: boolean) => {
    try {
      const done = all ? await ClipService.clearAllHistory(true) : await ClipService.clearHistory();
      if (done) flash(t('toast.historyCleared'), false);
    } catch (err) {
      failed(err, 'toast.clearFailed');
    }
  };

  return (
    <>
      <SettingsRow label={t('preferences.backup.importExport')} hint={t('preferences.backup.importExportHint')}>
        <span className="button-group">
          <button type="button" className="btn" onClick={() => void exportHistory(false)}>
            <Download size={14} />
            {t('preferences.backup.exportAll')}
          </button>
          <button type="button" className="btn" onClick={() => void exportHistory(true)}>
            <Download size={14} />
            {t('preferences.backup.exportFrequent')}
          </button>
          <button type="button" className="btn" onClick={() => void importHistory()}>
            <Upload size={14} />
            {t('preferences.backup.import')}
          </button>
        </span>
      </SettingsRow>
      <SettingsRow label={t('preferences.backup.clearTitle')} hint={t('preferences.backup.clearHint')}>
        <span className="button-group">
          <button type="button" className="btn btn-muted" onClick={() => void clear(false)}>
            {t('preferences.backup.clearHistory')}
          </button>
          <button type="button" className="btn btn-danger" onClick={() => void clear(true)}>
            <Trash2 size={14} />
            {t('preferences.backup.clearAll')}
          </button>
        </span>
      </SettingsRow>
    </>
  );
}

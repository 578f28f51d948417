// The editable sections of the settings view: one card list per section.
import { X } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { SettingsData } from '../bridge/types';
import { applyLanguage } from '../i18n';
import { applyTheme, normaliseTheme } from '../theme';
import { PREVIEW_KEY_HINT } from '../panel/keys';
import { normaliseHoverDelay } from '../panel/previewSettings';
import { Choice, NumberField, SettingsCard, SettingsRow, Switch } from './controls';
import { HistoryActions } from './HistoryActions';
import { displayBinding } from './binding';
import { ShortcutRecorder } from './ShortcutRecorder';
import type { useSettingsStore } from './useSettingsStore';

type Store = ReturnType<typeof useSettingsStore>;

export interface SectionProps {
  store: Store;
  data: SettingsData;
  /** The shell's operating system ("linux", "windows"); '' when unknown. */
  platform: string;
}

const P = 'preferences.';

type BoolKey = { [K in keyof SettingsData]: SettingsData[K] extends boolean ? K : never }[keyof SettingsData];

/** The program's own default bindings, named in the hints. */
const DEFAULT_BINDINGS = {
  toggleHotkey: 'Alt+C',
  plainPasteHotkey: 'Control+Shift+V',
  pastePreviousHotkey: 'Control+Shift+B',
} as const;
/** The shortcuts that may be switched off. */
const OPTIONAL_SHORTCUTS = new Set<keyof typeof DEFAULT_BINDINGS>(['plainPasteHotkey', 'pastePreviousHotkey']);

function useRows({ store, data }: SectionProps) {
  const { t } = useTranslation();
  const tr = (key: string, opts?: Record<string, unknown>) => t(P + key, opts);
  const toggle = (key: BoolKey, label: string, hint: string, checked: boolean, hintVars?: Record<string, string>) => (
    <SettingsRow label={tr(label)} hint={tr(hint, hintVars)}>
      <Switch checked={checked} label={tr(label)} onChange={(on) => void store.setField(key, on)} />
    </SettingsRow>
  );
  const number = (
    key: 'maxTextMb' | 'maxHistory' | 'windowWidth' | 'windowHeight',
    label: string,
    hint: string,
    min: number,
    max: number,
    suffix: string,
  ) => (
    <SettingsRow label={tr(label)} hint={tr(hint)} error={store.fieldErrors[key]}>
      <NumberField
        value={data[key]}
        min={min}
        max={max}
        suffix={suffix}
        label={tr(label)}
        invalid={store.fieldErrors[key] !== undefined}
        onEdit={(v) => store.editField(key, v)}
        onCommit={() => store.commitField(key)}
        onRefuse={(refused) => store.setFieldError(key, refused ? tr('history.wholeNumber', { min, max }) : '')}
      />
    </SettingsRow>
  );
  return { t, tr, toggle, number };
}

export function PrivacySection(props: SectionProps) {
  const { tr, toggle, number } = useRows(props);
  const { store, data } = props;
  // Linux names applications by case-sensitive paths; everything else reads as Windows.
  const appPaths = props.platform === 'linux' ? 'Linux' : 'Windows';
  return (
    <>
      <SettingsCard title={tr('capture.title')}>
        {number('maxTextMb', 'capture.maxTextMb', 'capture.maxTextMbHint', 0, 512, 'MB')}
      </SettingsCard>
      <SettingsCard title={tr('usage.title')}>
        {toggle('usageStatsEnabled', 'usage.enabled', 'usage.hint', data.usageStatsEnabled)}
      </SettingsCard>
      <SettingsCard title={tr('sensitive.title')}>
        {toggle('collectSecrets', 'sensitive.collect', 'sensitive.collectHint', data.collectSecrets)}
        {toggle('redactSecrets', 'sensitive.redact', 'sensitive.redactHint', data.redactSecrets)}
      </SettingsCard>
      <SettingsCard title={tr('appFilter.title')}>
        <p className="settings-card-hint">{tr(`excludedApps.hint${appPaths}`)}</p>
        <textarea
          className="excluded-apps"
          rows={6}
          spellCheck={false}
          aria-label={tr('appFilter.title')}
          placeholder={tr(`excludedApps.placeholder${appPaths}`)}
          value={data.excludedApps}
          onChange={(e) => store.editField('excludedApps', e.target.value)}
          onBlur={() => store.commitField('excludedApps')}
        />
      </SettingsCard>
    </>
  );
}

const RETENTIONS = ['forever', '24h', '7d', '30d'] as const;
const RETENTION_KEYS = { forever: 'forever', '24h': 'h24', '7d': 'd7', '30d': 'd30' } as const;

export function HistorySection(props: SectionProps) {
  const { tr, toggle, number } = useRows(props);
  const { store, data } = props;
  const retention = (RETENTIONS as readonly string[]).includes(data.historyRetention)
    ? (data.historyRetention as (typeof RETENTIONS)[number])
    : 'forever';
  return (
    <>
      <SettingsCard title={tr('history.retentionTitle')}>
        {number('maxHistory', 'history.maxHistory', 'history.maxHistoryHint', 10, 1_000_000, tr('history.maxHistoryUnit'))}
        <SettingsRow
          label={tr('history.retention')}
          hint={tr('history.retentionHint')}
          error={store.fieldErrors.historyRetention}
        >
          <Choice
            label={tr('history.retention')}
            value={retention}
            options={RETENTIONS.map((v) => ({ value: v, label: tr(`history.${RETENTION_KEYS[v]}`) }))}
            onChange={(v) => void store.setField('historyRetention', v)}
          />
        </SettingsRow>
        {toggle('clearHistoryOnQuit', 'history.clearOnQuit', 'history.clearOnQuitHint', data.clearHistoryOnQuit)}
      </SettingsCard>
      <SettingsCard title={tr('reuse.title')}>
        {toggle('updateOnReuse', 'reuse.updateOnReuse', 'reuse.updateOnReuseHint', data.updateOnReuse)}
      </SettingsCard>
      <SettingsCard title={tr('backup.title')}>
        <HistoryActions flash={store.flash} />
      </SettingsCard>
    </>
  );
}

export function QueueSection(props: SectionProps) {
  const { tr, toggle } = useRows(props);
  const { store, data } = props;
  return (
    <SettingsCard title={tr('queue.title')}>
      <SettingsRow label={tr('queue.order')} hint={tr('queue.orderHint')}>
        <Choice
          label={tr('queue.order')}
          value={data.queueMode === 'lifo' ? 'lifo' : 'fifo'}
          options={[
            { value: 'fifo', label: tr('queue.fifo') },
            { value: 'lifo', label: tr('queue.lifo') },
          ]}
          onChange={(v) => void store.setField('queueMode', v)}
        />
      </SettingsRow>
      {toggle('queueDedup', 'queue.dedup', 'queue.dedupHint', data.queueDedup)}
    </SettingsCard>
  );
}

export function PreviewSection(props: SectionProps) {
  const { tr, toggle } = useRows(props);
  const { store, data } = props;
  const off = !data.previewHoverEnabled;
  return (
    <SettingsCard title={tr('preview.title')}>
      {toggle('previewHoverEnabled', 'preview.hover', 'preview.hoverHint', data.previewHoverEnabled)}
      <SettingsRow label={tr('preview.hoverDelay')} hint={tr('preview.hoverDelayHint')} dimmed={off}>
        <Choice
          label={tr('preview.hoverDelay')}
          value={normaliseHoverDelay(data.previewHoverDelayMs)}
          disabled={off}
          options={[
            { value: 'ms300', label: '300ms' },
            { value: 'ms500', label: '500ms' },
            { value: 'ms1000', label: '1000ms' },
          ]}
          onChange={(v) => void store.setField('previewHoverDelayMs', v)}
        />
      </SettingsRow>
      {toggle('previewSpaceEnabled', 'preview.space', 'preview.spaceHint', data.previewSpaceEnabled, {
        key: PREVIEW_KEY_HINT,
      })}
    </SettingsCard>
  );
}

export function WindowSection(props: SectionProps) {
  const { tr, number } = useRows(props);
  return (
    <SettingsCard title={tr('window.title')}>
      {number('windowWidth', 'window.width', 'window.sizeHint', 340, 2000, 'px')}
      {number('windowHeight', 'window.height', 'window.sizeHint', 420, 2000, 'px')}
    </SettingsCard>
  );
}

export function StartupSection(props: SectionProps) {
  const { tr, toggle } = useRows(props);
  return (
    <SettingsCard title={tr('startup.title')}>
      {toggle('launchAtLogin', 'startup.launchAtLogin', 'startup.hintOther', props.data.launchAtLogin)}
    </SettingsCard>
  );
}

export function ShortcutsSection(props: SectionProps) {
  const { tr, toggle } = useRows(props);
  const { store, data } = props;
  const { t } = useTranslation();
  const recorder = (key: keyof typeof DEFAULT_BINDINGS, label: string) => (
    <SettingsRow
      label={tr(`shortcuts.${label}`)}
      hint={tr(`shortcuts.${label}Hint`, { key: displayBinding(DEFAULT_BINDINGS[key], t) })}
      error={store.fieldErrors[key]}
    >
      <ShortcutRecorder value={data[key]} onChange={(b) => void store.setField(key, b)} />
      {OPTIONAL_SHORTCUTS.has(key) && (
        <button
          type="button"
          className="icon-btn shortcut-clear"
          aria-label={tr('shortcuts.clearShortcut', { label: tr(`shortcuts.${label}`) })}
          title={tr('shortcuts.clearShortcut', { label: tr(`shortcuts.${label}`) })}
          disabled={data[key] === ''}
          onClick={() => void store.setField(key, '')}
        >
          <X size={14} aria-hidden />
        </button>
      )}
    </SettingsRow>
  );
  return (
    <SettingsCard title={tr('shortcuts.title')}>
      {recorder('toggleHotkey', 'togglePanel')}
      {recorder('plainPasteHotkey', 'plainPaste')}
      {recorder('pastePreviousHotkey', 'pastePrevious')}
      {store.permissions.platform === 'windows' && toggle('winV', 'shortcuts.winV', 'shortcuts.winVHint', data.winV)}
    </SettingsCard>
  );
}

export function AppearanceSection(props: SectionProps) {
  const { tr } = useRows(props);
  const { store, data } = props;
  const language = data.language === 'en-US' ? 'en-US' : 'zh-CN';
  return (
    <SettingsCard title={tr('nav.appearance')}>
      <SettingsRow label={tr('language.label')} hint={tr('language.hint')}>
        <Choice
          label={tr('language.label')}
          value={language}
          options={[
            { value: 'zh-CN', label: '简体中文' },
            { value: 'en-US', label: 'English' },
          ]}
          onChange={(v) => {
            applyLanguage(v);
            void store.setField('language', v);
          }}
        />
      </SettingsRow>
      <SettingsRow label={tr('theme.label')} hint={tr('theme.hint')}>
        <Choice
          label={tr('theme.label')}
          value={normaliseTheme(data.theme)}
          options={[
            { value: 'system', label: tr('theme.system') },
            { value: 'light', label: tr('theme.light') },
            { value: 'dark', label: tr('theme.dark') },
          ]}
          onChange={(v) => {
            applyTheme(v);
            void store.setField('theme', v);
          }}
        />
      </SettingsRow>
    </SettingsCard>
  );
}

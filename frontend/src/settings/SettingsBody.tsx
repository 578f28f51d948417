import {
  AppWindow,
  Check,
  Eye,
  History,
  Info,
  Keyboard,
  Languages,
  ListOrdered,
  Power,
  Shield,
  type LucideIcon,
} from 'lucide-react';
import { useState, type ComponentType } from 'react';
import { useTranslation } from 'react-i18next';
import type { SettingsData } from '../bridge/types';
import { BrandMark } from '../app/BrandMark';
import { PRODUCT_NAME } from '../config';
import { cx } from '../lib/cx';
import { AboutSection } from './AboutSection';
import {
  AppearanceSection,
  HistorySection,
  PreviewSection,
  PrivacySection,
  QueueSection,
  ShortcutsSection,
  StartupSection,
  WindowSection,
  type SectionProps,
} from './sections';
import { useUpdates } from './updates';
import type { useSettingsStore } from './useSettingsStore';
import { WindowControls } from './WindowControls';

export type SectionId =
  | 'privacy'
  | 'history'
  | 'queue'
  | 'preview'
  | 'window'
  | 'startup'
  | 'shortcuts'
  | 'appearance'
  | 'about';

const SECTIONS: Array<{ id: SectionId; icon: LucideIcon; view?: ComponentType<SectionProps> }> = [
  { id: 'privacy', icon: Shield, view: PrivacySection },
  { id: 'history', icon: History, view: HistorySection },
  { id: 'queue', icon: ListOrdered, view: QueueSection },
  { id: 'preview', icon: Eye, view: PreviewSection },
  { id: 'window', icon: AppWindow, view: WindowSection },
  { id: 'startup', icon: Power, view: StartupSection },
  { id: 'shortcuts', icon: Keyboard, view: ShortcutsSection },
  { id: 'appearance', icon: Languages, view: AppearanceSection },
  { id: 'about', icon: Info },
];

interface Props {
  store: ReturnType<typeof useSettingsStore>;
  data: SettingsData;
  showWindowControls: boolean;
  platform: string;
}

export function SettingsBody({ store, data, showWindowControls, platform }: Props) {
  const { t } = useTranslation();
  const [active, setActive] = useState<SectionId>('privacy');
  const updates = useUpdates();
  const section = SECTIONS.find((s) => s.id === active) ?? SECTIONS[0];
  const View = section.view;
  const { status } = store;

  return (
    <div className="settings-window">
      <aside className="settings-sidebar">
        <div className="sidebar-top drag-region">
          <BrandMark size={24} label={null} />
          <span className="sidebar-name">{PRODUCT_NAME}</span>
        </div>
        <nav className="sidebar-nav">
          {SECTIONS.map(({ id, icon: Icon }) => (
            <button
              key={id}
              type="button"
              className={cx('nav-item', id === active && 'active')}
              aria-current={id === active ? 'page' : undefined}
              onClick={() => setActive(id)}
            >
              <Icon size={15} />
              <span>{t(`preferences.nav.${id}`)}</span>
              {id === 'about' && updates.status === 'available' && <span className="pulse-dot" aria-hidden />}
            </button>
          ))}
        </nav>
        <div className="sidebar-footer">
          {PRODUCT_NAME} v{updates.version}
        </div>
      </aside>
      <div className="settings-main">
        <header className="settings-header drag-region">
          <h1 className="settings-title no-drag">{t(`preferences.nav.${active}`)}</h1>
          <div className={cx('save-status no-drag', status.state)} role="status" aria-live="polite">
            {status.state === 'saving' && t('common.saving')}
            {status.state === 'saved' && (
              <>
                <Check size={13} />
                {status.text}
              </>
            )}
            {status.state === 'error' && (status.text || t('toast.saveFailed'))}
          </div>
          {showWindowControls && <WindowControls />}
        </header>
        <div className="settings-content">
          <div className="settings-sections">
            {View ? <View store={store} data={data} platform={platform} /> : <AboutSection updates={updates} />}
          </div>
        </div>
      </div>
    </div>
  );
}

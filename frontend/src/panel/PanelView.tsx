import { Check, Clock, ListOrdered, Pin, Search, Star, X } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ClipService } from '../bridge/services';
import { usePlatform } from '../app/usePlatform';
import { cx } from '../lib/cx';
import { isSearchInput, isTextField, SEARCH_INPUT_CLASS } from '../lib/dom';
import { KeyPriority, useKeyHandler } from '../lib/keyDispatch';
import { FrequentList } from './FrequentList';
import { HistoryList } from './HistoryList';
import { cycleTab, keyPlace, panelKeyAction, type Tab } from './keys';
import { QueuePanel } from './QueuePanel';
import { FilterChip } from './FilterChip';
import { oneLine, snippet } from './rowText';
import { takeFilters } from './searchQuery';
import { usePanelActions } from './usePanelActions';
import { usePanelData } from './usePanelData';
import { usePanelMessage } from './usePanelMessage';

export const SEARCH_DEBOUNCE_MS = 200;

const TAB_ICONS = { history: Clock, frequent: Star, queue: ListOrdered } as const;
const TAB_LABELS = { history: 'common.history', frequent: 'common.frequent', queue: 'common.queue' } as const;

export function PanelView() {
  const { t } = useTranslation();
  usePlatform();
  const [tab, setTab] = useState<Tab>('history');
  const [searchText, setSearchText] = useState('');
  const [chips, setChips] = useState<string[]>([]);
  const [keyword, setKeyword] = useState('');
  const [ctrlHeld, setCtrlHeld] = useState(false);
  const searchRef = useRef<HTMLInputElement>(null);
  const { message, show, hide: hideMessage } = usePanelMessage();

  const focusSearch = useCallback(() => searchRef.current?.focus(), []);
  const data = usePanelData({ setTab, focusSearch, showMessage: show });
  const actions = usePanelActions(data, setTab, show, hideMessage);

  // The search: the chips' filters, then the text as typed.
  const query = chips.length ? [...chips, searchText].join(' ') : searchText;
  useEffect(() => {
    if (query === keyword) return;
    const timer = setTimeout(() => setKeyword(query), SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [query, keyword]);

  const onSearchChange = (value: string) => {
    const taken = takeFilters(value);
    if (taken.filters.length) setChips((c) => [...c, ...taken.filters]);
    setSearchText(taken.rest);
    if ((value.trim() !== '' || chips.length > 0) && tab !== 'queue') setTab('history');
  };

  // Backspace at the start of the box takes the last chip back.
  const onSearchKeyDown = (e: React.KeyboardEvent<HTMLInputElement>) => {
    const input = e.currentTarget;
    if (e.key !== 'Backspace' || chips.length === 0 || input.selectionStart !== 0 || input.selectionEnd !== 0) return;
    e.preventDefault();
    setChips((c) => c.slice(0, -1));
  };

  useKeyHandler(KeyPriority.panel, (e) => {
    const action = panelKeyAction(e, keyPlace(e, isSearchInput, isTextField), query);
    switch (action) {
      case 'clearSearch':
        setSearchText('');
        setChips([]);
        setKeyword('');
        break;
      case 'hide':
        ClipService.hideWindow().catch(() => undefined);
        break;
      case 'prevTab':
        setTab((x) => cycleTab(x, -1));
        break;
      case 'nextTab':
        setTab((x) => cycleTab(x, 1));
        break;
      case 'focusSearch':
        searchRef.current?.focus();
        searchRef.current?.select();
        break;
      default:
        return false;
    }
    return true;
  });

  useEffect(() => {
    const down = (e: KeyboardEvent) => {
      if (e.ctrlKey) setCtrlHeld(true);
    };
    const up = (e: KeyboardEvent) => {
      if (!e.ctrlKey) setCtrlHeld(false);
    };
    const blur = () => setCtrlHeld(false);
    window.addEventListener('keydown', down);
    window.addEventListener('keyup', up);
    window.addEventListener('blur', blur);
    return () => {
      window.removeEventListener('keydown', down);
      window.removeEventListener('keyup', up);
      window.removeEventListener('blur', blur);
    };
  }, []);

  const clipActions = {
    onCopy: actions.copy,
    onPaste: actions.paste,
    onAddToQueue: actions.addToQueue,
    onPin: actions.pin,
  };

  return (
    <div
      className={cx('app', data.queueEnabled && 'queue-mode', tab === 'queue' && 'queue-tab', ctrlHeld && 'mod-pressed')}
      // The search box is the keyboard's home: a click on a tab or a button hands the focus back to it.
      onClickCapture={(e) => {
        if ((e.target as Element).closest('button')) requestAnimationFrame(focusSearch);
      }}
    >
      <div className="drag-strip drag-region" />
      <header className="panel-header drag-region">
        <label className="search-box no-drag">
          <Search size={15} className="search-icon" aria-hidden />
          {chips.map((token, i) => (
            <FilterChip key={`${i}-${token}`} token={token} onRemove={() => setChips((c) => c.filter((_, j) => j !== i))} />
          ))}
          <input
            ref={searchRef}
            type="search"
            role="combobox"
            aria-expanded
            aria-autocomplete="list"
            className={SEARCH_INPUT_CLASS}
            placeholder={t('common.search')}
            aria-label={t('common.search')}
            autoComplete="off"
            autoCorrect="off"
            autoCapitalize="off"
            spellCheck={false}
            value={searchText}
            onChange={(e) => onSearchChange(e.target.value)}
            onKeyDown={onSearchKeyDown}
          />
        </label>
        <button
          type="button"
          className={cx('icon-btn keep-front-btn no-drag', data.keepFront && 'on')}
          aria-pressed={data.keepFront}
          title={t(data.keepFront ? 'app.releaseFront' : 'app.keepFrontHint')}
          aria-label={t(data.keepFront ? 'app.releaseFront' : 'app.keepFront')}
          onClick={() => void actions.keepFront(!data.keepFront)}
        >
          <Pin size={15} />
        </button>
      </header>
      <div className={cx('panel-message', message.visible && 'visible', message.kind === 'error' && 'error')}>
        <span role="status" aria-live="polite" className="panel-message-text">
          {message.visible && (
            <>
              {message.kind === 'ok' ? <Check size={13} /> : <X size={13} />}
              <span>{message.text}</span>
            </>
          )}
        </span>
        {message.visible && message.action && (
          <button
            type="button"
            className="panel-message-action"
            onClick={() => {
              message.action?.run();
              focusSearch();
            }}
          >
            {message.action.label}
          </button>
        )}
      </div>
      <nav className="tab-bar" role="tablist">
        {(['history', 'frequent', 'queue'] as const).map((name) => {
          const Icon = TAB_ICONS[name];
          return (
            <button
              key={name}
              type="button"
              role="tab"
              aria-selected={tab === name}
              className={cx('tab', tab === name && 'active')}
              onClick={() => setTab(name)}
            >
              <Icon size={14} />
              <span>{t(TAB_LABELS[name])}</span>
              {name === 'queue' && data.queueEnabled && <span className="queue-dot" aria-hidden />}
              {name === 'queue' && data.queueEnabled && data.queueItems.length > 0 && (
                <span className="tab-count">{data.queueItems.length}</span>
              )}
            </button>
          );
        })}
      </nav>
      <main className="tab-content">
        <section className={cx('tab-pane', tab !== 'history' && 'inactive')} aria-hidden={tab !== 'history'}>
          <HistoryList
            keyword={keyword}
            previewSettings={data.previewSettings}
            openToken={data.openToken}
            previewActive={tab === 'history'}
            onDelete={actions.remove}
            preview={snippet}
            onSuggestion={(text) => {
              setSearchText(text);
              focusSearch();
            }}
            {...clipActions}
          />
        </section>
        {tab === 'frequent' && (
          <section className="tab-pane">
            <FrequentList
              items={data.favourites}
              openToken={data.openToken}
              previewSettings={data.previewSettings}
              previewActive
              preview={oneLine}
              {...clipActions}
            />
          </section>
        )}
        {tab === 'queue' && (
          <section className="tab-pane">
            <QueuePanel
              enabled={data.queueEnabled}
              nextIndex={data.nextIndex}
              items={data.queueItems}
              openToken={data.openToken}
              flashItemId={data.flashItemId}
              previewSettings={data.previewSettings}
              previewActive
              onToggle={(on) => void actions.toggleQueue(on)}
              onRemove={(i) => void actions.removeFromQueue(i)}
              onMove={(from, to) => void actions.reorderQueue(from, to)}
              preview={oneLine}
            />
          </section>
        )}
      </main>
    </div>
  );
}

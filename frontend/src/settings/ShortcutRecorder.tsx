import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { SettingsService } from '../bridge/services';
import { cx } from '../lib/cx';
import { bindingFromKey, displayBinding, DoubleTapTracker, tapModifier } from './binding';

/** The recorder that is recording: starting another one stops it first, so suspensions never pile up. */
let activeStop: (() => void) | null = null;

/**
 * Records a global shortcut. While recording, the registered shortcuts are
 * suspended so that pressing one does not fire it; they resume when recording
 * ends on any path (a key, Escape, a click, blur, unmount, leaving the page),
 * and only if the suspension took effect.
 */
export function ShortcutRecorder({ value, onChange }: { value: string; onChange(binding: string): void }) {
  const { t } = useTranslation();
  const [recording, setRecording] = useState(false);
  const [refusedKey, setRefusedKey] = useState('');
  const suspended = useRef<Promise<boolean> | null>(null);
  const tracker = useMemo(() => new DoubleTapTracker(), []);
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;

  const start = () => {
    if (suspended.current) return;
    activeStop?.();
    recordingStop.current = () => stopRef.current();
    activeStop = recordingStop.current;
    setRefusedKey('');
    suspended.current = SettingsService.suspendGlobalShortcuts().then(
      () => true,
      () => false,
    );
    setRecording(true);
  };

  const stopRef = useRef(() => {});
  const recordingStop = useRef<(() => void) | null>(null);
  stopRef.current = () => {
    const pending = suspended.current;
    if (!pending) return;
    suspended.current = null;
    if (activeStop && recordingStop.current === activeStop) activeStop = null;
    tracker.reset();
    setRecording(false);
    void pending.then((ok) => {
      if (ok) SettingsService.resumeGlobalShortcuts().catch(() => undefined);
    });
  };

  useEffect(() => {
    if (!recording) return;
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      const plain = !e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey;
      if (e.key === 'Escape' && plain) {
        stopRef.current();
        return;
      }
      const binding = bindingFromKey(e);
      if (binding) {
        // The save goes out before the resume, so the manager applies the new bindings when it resumes.
        onChangeRef.current(binding);
        stopRef.current();
        return;
      }
      const mod = tapModifier(e);
      if (mod && !e.repeat) {
        setRefusedKey('');
        const double = tracker.press(mod);
        if (double) {
          onChangeRef.current(double);
          stopRef.current();
        }
      } else if (!isModifierKey(e.key)) {
        setRefusedKey(e.key === ' ' ? 'Space' : e.key);
      }
    };
    const onBlur = () => stopRef.current();
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('blur', onBlur);
    window.addEventListener('pagehide', onBlur);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('blur', onBlur);
      window.removeEventListener('pagehide', onBlur);
    };
  }, [recording, tracker]);

  useEffect(() => () => stopRef.current(), []);

  return (
    <span className="shortcut-recorder-wrap">
      <button
        type="button"
        className={cx('shortcut-recorder', recording && 'recording')}
        title={t('preferences.shortcuts.recorderTitle')}
        aria-pressed={recording}
        onClick={() => (recording ? stopRef.current() : start())}
      >
        {recording ? t('preferences.shortcuts.recording') : displayBinding(value, t)}
      </button>
      {refusedKey && (
        <span className="field-error" role="alert">
          {t('preferences.shortcuts.cannotRecord', { key: refusedKey })}
        </span>
      )}
    </span>
  );
}

function isModifierKey(key: string): boolean {
  return ['Control', 'Alt', 'Shift', 'Meta', 'OS', 'AltGraph', 'CapsLock', 'Escape'].includes(key);
}

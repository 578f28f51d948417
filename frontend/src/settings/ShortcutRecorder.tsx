import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { SettingsService } from '../bridge/services';
import { cx } from '../lib/cx';
import { bindingFromKey, displayBinding, DoubleTapTracker, tapModifier } from './binding';

/**
 * Records a global shortcut. While recording, the registered shortcuts are
 * suspended so that pressing one does not fire it; they resume when recording
 * ends, and only if the suspension took effect.
 */
export function ShortcutRecorder({ value, onChange }: { value: string; onChange(binding: string): void }) {
  const { t } = useTranslation();
  const [recording, setRecording] = useState(false);
  const suspended = useRef<Promise<boolean> | null>(null);
  const tracker = useMemo(() => new DoubleTapTracker(), []);
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;

  const start = () => {
    if (suspended.current) return;
    suspended.current = SettingsService.suspendGlobalShortcuts().then(
      () => true,
      () => false,
    );
    setRecording(true);
  };

  const stopRef = useRef(() => {});
  stopRef.current = () => {
    const pending = suspended.current;
    if (!pending) return;
    suspended.current = null;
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
        const double = tracker.press(mod);
        if (double) {
          onChangeRef.current(double);
          stopRef.current();
        }
      }
    };
    const onBlur = () => stopRef.current();
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('blur', onBlur);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('blur', onBlur);
    };
  }, [recording, tracker]);

  useEffect(() => () => stopRef.current(), []);

  return (
    <button
      type="button"
      className={cx('shortcut-recorder', recording && 'recording')}
      title={t('preferences.shortcuts.recorderTitle')}
      aria-pressed={recording}
      onClick={() => (recording ? stopRef.current() : start())}
    >
      {recording ? t('preferences.shortcuts.recording') : displayBinding(value, t)}
    </button>
  );
}

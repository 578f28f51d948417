import { useEffect, useState, type ReactNode } from 'react';
import { cx } from '../lib/cx';

export function SettingsCard({ title, children }: { title?: string; children: ReactNode }) {
  return (
    <section className="settings-card">
      {title && <h2 className="settings-card-title">{title}</h2>}
      <div className="settings-card-body">{children}</div>
    </section>
  );
}

export function SettingsRow(p: { label: string; hint?: string; dimmed?: boolean; error?: string; children: ReactNode }) {
  return (
    <div className={cx('settings-row', p.dimmed && 'dimmed')}>
      <div className="settings-row-text">
        <div className="settings-row-label">{p.label}</div>
        {p.hint && <div className="settings-row-hint">{p.hint}</div>}
        {p.error && (
          <div className="field-error" role="alert">
            {p.error}
          </div>
        )}
      </div>
      <div className="settings-row-control">{p.children}</div>
    </div>
  );
}

export function Switch(p: { checked: boolean; label: string; onChange(on: boolean): void }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={p.checked}
      aria-label={p.label}
      className={cx('switch', p.checked && 'on')}
      onClick={() => p.onChange(!p.checked)}
    >
      <span className="switch-thumb" />
    </button>
  );
}

export function Choice<V extends string>(p: {
  value: V;
  options: Array<{ value: V; label: string }>;
  label: string;
  disabled?: boolean;
  onChange(v: V): void;
}) {
  return (
    <select
      className="choice"
      aria-label={p.label}
      value={p.value}
      disabled={p.disabled}
      onChange={(e) => p.onChange(e.target.value as V)}
    >
      {p.options.map((o) => (
        <option key={o.value} value={o.value}>
          {o.label}
        </option>
      ))}
    </select>
  );
}

/** A whole number in decimal digits, as the settings store it ("1e2" and "4.5" are not). */
export function parseWholeNumber(text: string, min: number, max: number): number | null {
  if (!/^\d+$/.test(text.trim())) return null;
  const n = Number(text.trim());
  return n >= min && n <= max ? n : null;
}

/**
 * Edits the working copy while typing; commits on blur and Enter. Only a
 * whole number in range is taken; anything else is reported through
 * `onRefuse(true)` and the stored value comes back on blur.
 */
export function NumberField(p: {
  value: number;
  min: number;
  max: number;
  suffix: string;
  label: string;
  invalid?: boolean;
  onEdit(v: number): void;
  onCommit(): void;
  onRefuse(refused: boolean): void;
}) {
  const [text, setText] = useState(String(p.value));
  useEffect(() => {
    setText((cur) => (parseWholeNumber(cur, p.min, p.max) === p.value ? cur : String(p.value)));
  }, [p.value, p.min, p.max]);
  const commit = () => {
    if (parseWholeNumber(text, p.min, p.max) === null) {
      setText(String(p.value));
      return;
    }
    p.onCommit();
  };
  return (
    <span className="number-field">
      <input
        type="text"
        inputMode="numeric"
        aria-label={p.label}
        aria-invalid={p.invalid || undefined}
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          const n = parseWholeNumber(e.target.value, p.min, p.max);
          p.onRefuse(n === null);
          if (n !== null) p.onEdit(n);
        }}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === 'Enter') commit();
        }}
      />
      <span className="number-suffix">{p.suffix}</span>
    </span>
  );
}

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

export function SettingsRow(p: { label: string; hint?: string; dimmed?: boolean; children: ReactNode }) {
  return (
    <div className={cx('settings-row', p.dimmed && 'dimmed')}>
      <div className="settings-row-text">
        <div className="settings-row-label">{p.label}</div>
        {p.hint && <div className="settings-row-hint">{p.hint}</div>}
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

/** Edits the working copy while typing; commits on blur and Enter. */
export function NumberField(p: {
  value: number;
  min: number;
  max: number;
  suffix: string;
  label: string;
  onEdit(v: number): void;
  onCommit(): void;
}) {
  const [text, setText] = useState(String(p.value));
  useEffect(() => {
    setText((cur) => (Number.parseInt(cur, 10) === p.value ? cur : String(p.value)));
  }, [p.value]);
  return (
    <span className="number-field">
      <input
        type="number"
        aria-label={p.label}
        min={p.min}
        max={p.max}
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          const n = Number.parseInt(e.target.value, 10);
          if (Number.isFinite(n)) p.onEdit(n);
        }}
        onBlur={() => {
          if (!Number.isFinite(Number.parseInt(text, 10))) setText(String(p.value));
          p.onCommit();
        }}
        onKeyDown={(e) => {
          if (e.key === 'Enter') p.onCommit();
        }}
      />
      <span className="number-suffix">{p.suffix}</span>
    </span>
  );
}

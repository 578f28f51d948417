import { X } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { asFilter } from './searchQuery';

/** One filter of the search, shown beside the box; Backspace or its button removes it. */
export function FilterChip(p: { token: string; onRemove: () => void }) {
  const { t } = useTranslation();
  const label = chipLabel(p.token, t);
  return (
    <span className="search-chip" data-token={p.token}>
      <span className="search-chip-label">{label}</span>
      <button
        type="button"
        className="search-chip-remove"
        aria-label={t('search.removeFilter', { label })}
        // Keeps the focus in the search box.
        onMouseDown={(e) => e.preventDefault()}
        onClick={p.onRemove}
      >
        <X size={11} />
      </button>
    </span>
  );
}

type Translate = (key: string, options?: Record<string, unknown>) => string;

function dateLabel(value: string, t: Translate): string {
  if (value === 'today' || value === 'yesterday') return t(`search.date.${value}`);
  const days = /^(\d+)d$/.exec(value);
  return days ? t('search.date.daysAgo', { count: Number(days[1]) }) : value;
}

export function chipLabel(token: string, t: Translate): string {
  const filter = asFilter(token);
  if (!filter) return token;
  switch (filter.kind) {
    case 'app':
      return t('search.filter.app', { value: filter.value });
    case 'after':
    case 'before':
      return t(`search.filter.${filter.kind}`, { value: dateLabel(filter.value, t) });
    default:
      return t(`search.filter.${filter.kind}`);
  }
}

import type { LucideIcon } from 'lucide-react';

interface Props {
  icon: LucideIcon;
  title: string;
  hint: string;
  action?: { label: string; onClick(): void };
}

export function EmptyState({ icon: Icon, title, hint, action }: Props) {
  return (
    <div className="empty-state">
      <div className="empty-sheets" aria-hidden>
        <span className="sheet sheet-back" />
        <span className="sheet sheet-middle" />
        <span className="sheet sheet-front">
          <Icon size={20} strokeWidth={1.75} />
        </span>
      </div>
      <div className="empty-title">{title}</div>
      <div className="empty-hint">{hint}</div>
      {action && (
        <button type="button" className="btn btn-primary empty-action" onClick={action.onClick}>
          {action.label}
        </button>
      )}
    </div>
  );
}

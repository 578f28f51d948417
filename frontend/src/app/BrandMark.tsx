import { PRODUCT_NAME } from '../config';

/** Three overlapping sheets, back to front. */
export function BrandMark({ size = 32, label = PRODUCT_NAME }: { size?: number; label?: string | null }) {
  return (
    <span
      className="brand-mark"
      style={{ width: size, height: size }}
      role={label ? 'img' : undefined}
      aria-label={label ?? undefined}
      aria-hidden={label ? undefined : true}
    >
      <span className="sheet sheet-back" />
      <span className="sheet sheet-middle" />
      <span className="sheet sheet-front" />
    </span>
  );
}

/** The product name in two tones: its last four letters in the brand colour. */
export function Wordmark() {
  const head = PRODUCT_NAME.slice(0, -4);
  const tail = PRODUCT_NAME.slice(-4);
  return (
    <span className="wordmark">
      {head}
      <span className="wordmark-accent">{tail}</span>
    </span>
  );
}

// Decides when the native preview overlay shows a row: after a hover delay, at
// once while a hover preview is already up, or while Space is held; hides it
// 240 ms after the pointer leaves.
import { hoverDelayMillis, type PreviewSettings } from './previewSettings';

export const HIDE_GRACE_MS = 240;

export interface PreviewSource {
  text: string;
  /** Clip id of history and favourite rows; queue rows have none. */
  id?: number;
}

export interface PreviewTarget {
  source: PreviewSource;
  element: Element | null;
}

export interface PreviewPort {
  showById(id: number, top: number, height: number): Promise<boolean>;
  showText(text: string, top: number, height: number): Promise<boolean>;
  hide(): Promise<void>;
}

type Mode = 'none' | 'hover' | 'keyboard';

export function previewKey(source: PreviewSource): string {
  return source.id !== undefined ? `#${source.id}` : source.text;
}

export class PreviewController {
  private mode: Mode = 'none';
  /** The mode of a show whose answer has not come back yet. */
  private pending: Mode = 'none';
  private shownKey: string | null = null;
  private last: PreviewTarget | null = null;
  private showTimer: ReturnType<typeof setTimeout> | null = null;
  private hideTimer: ReturnType<typeof setTimeout> | null = null;
  // Bumped by dismiss: a show answered after it must not revive the preview.
  private epoch = 0;

  constructor(
    private readonly port: PreviewPort,
    private settings: PreviewSettings,
  ) {}

  get currentMode(): Mode {
    return this.mode;
  }

  get currentKey(): string | null {
    return this.shownKey;
  }

  setSettings(settings: PreviewSettings): void {
    this.settings = settings;
    if ((this.mode === 'hover' && !settings.hoverEnabled) || (this.mode === 'keyboard' && !settings.spaceEnabled)) {
      this.dismiss();
    }
  }

  onItemEnter(source: PreviewSource, element: Element | null): void {
    this.last = { source, element };
    this.cancelHide();
    if (this.mode === 'keyboard') {
      void this.show(source, element, 'keyboard');
      return;
    }
    if (!this.settings.hoverEnabled) return;
    this.cancelShow();
    if (this.mode === 'hover') {
      void this.show(source, element, 'hover');
      return;
    }
    const key = previewKey(source);
    this.showTimer = setTimeout(() => {
      this.showTimer = null;
      if (this.settings.hoverEnabled && this.last && previewKey(this.last.source) === key) {
        void this.show(source, element, 'hover');
      }
    }, hoverDelayMillis(this.settings.hoverDelayMs));
  }

  onItemLeave(): void {
    this.cancelShow();
    // The pointer is over no row now: Space falls back to the selected row.
    this.last = null;
    // The overlay may already be up while its show is still answering: that
    // show must not settle into a hover preview nobody is pointing at.
    if (this.pending === 'hover') {
      this.epoch++;
      this.pending = 'none';
    }
    if (this.mode === 'hover') {
      this.cancelHide();
      this.hideTimer = setTimeout(() => {
        this.hideTimer = null;
        if (this.mode === 'hover') this.dismiss();
      }, HIDE_GRACE_MS);
    }
  }

  onSpaceDown(selected: () => PreviewTarget | null): void {
    if (!this.settings.spaceEnabled) return;
    this.cancelShow();
    this.cancelHide();
    const target = this.last ?? selected();
    if (target) void this.show(target.source, target.element, 'keyboard');
  }

  onSpaceUp(): void {
    if (this.mode === 'keyboard') this.dismiss();
  }

  onSelectionChange(selected: () => PreviewTarget | null): void {
    if (this.mode !== 'keyboard') return;
    const target = selected();
    if (target) void this.show(target.source, target.element, 'keyboard');
    else this.dismiss();
  }

  dismiss(): void {
    this.epoch++;
    this.pending = 'none';
    this.cancelShow();
    this.cancelHide();
    this.mode = 'none';
    this.shownKey = null;
    this.port.hide().catch(() => undefined);
  }

  private async show(source: PreviewSource, element: Element | null, mode: Mode): Promise<void> {
    if (source.id === undefined && source.text.trim() === '') return;
    this.cancelHide();
    const { top, height } = anchorOf(element);
    const epoch = this.epoch;
    this.pending = mode;
    let shown = false;
    try {
      shown =
        source.id !== undefined
          ? await this.port.showById(source.id, top, height)
          : await this.port.showText(source.text, top, height);
    } catch {
      return;
    } finally {
      if (epoch === this.epoch) this.pending = 'none';
    }
    if (!shown) return;
    if (epoch !== this.epoch) {
      // Dismissed while the show was under way: take the overlay down again.
      this.port.hide().catch(() => undefined);
      return;
    }
    this.mode = mode;
    this.shownKey = previewKey(source);
  }

  private cancelShow(): void {
    if (this.showTimer !== null) clearTimeout(this.showTimer);
    this.showTimer = null;
  }

  private cancelHide(): void {
    if (this.hideTimer !== null) clearTimeout(this.hideTimer);
    this.hideTimer = null;
  }
}

/** Where the overlay is placed: next to the row, or a default band without one. */
export function anchorOf(element: Element | null): { top: number; height: number } {
  if (element) {
    const rect = element.getBoundingClientRect();
    return { top: rect.top, height: Math.max(rect.height, 28) };
  }
  return { top: Math.max(80, window.innerHeight * 0.28), height: 32 };
}

import { act, render } from '@testing-library/react';
import type { ReactElement } from 'react';
import { I18nextProvider } from 'react-i18next';
import { vi } from 'vitest';
import { applyLanguage, i18n } from '../../src/i18n';

export function renderWithI18n(ui: ReactElement) {
  applyLanguage('zh-CN');
  return render(<I18nextProvider i18n={i18n}>{ui}</I18nextProvider>);
}

/** Advances fake time (timers and animation frames) and lets answered calls settle. */
export async function advance(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

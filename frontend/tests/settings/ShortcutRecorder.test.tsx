import { act, fireEvent, render, screen } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { describe, expect, it, vi } from 'vitest';
import { i18n } from '../../src/i18n';
import { ShortcutRecorder } from '../../src/settings/ShortcutRecorder';
import { installMockBridge } from '../helpers/bridge';

function setup(value = 'Alt+C', suspend: () => unknown = () => null, count = 1) {
  const mock = installMockBridge();
  mock.handle('SettingsService.SuspendGlobalShortcuts', suspend);
  const order: string[] = [];
  const onChange = vi.fn((b: string) => {
    order.push(`save ${b}`);
  });
  mock.handle('SettingsService.ResumeGlobalShortcuts', () => {
    order.push('resume');
  });
  const view = render(
    <I18nextProvider i18n={i18n}>
      {Array.from({ length: count }, (_, i) => (
        <ShortcutRecorder key={i} value={value} onChange={onChange} />
      ))}
    </I18nextProvider>,
  );
  const buttons = screen.getAllByRole('button');
  return { mock, onChange, order, button: buttons[0], buttons, view };
}

const settle = () => act(async () => {
  await new Promise((r) => setTimeout(r, 0));
});

describe('ShortcutRecorder', () => {
  it('records a chord: saves it, stops, and resumes the shortcuts after the save went out', async () => {
    const { mock, onChange, order, button } = setup();
    expect(button).toHaveTextContent('Alt+C');
    fireEvent.click(button);
    expect(button).toHaveTextContent('按下快捷键…');
    expect(mock.callsOf('SettingsService.SuspendGlobalShortcuts')).toHaveLength(1);

    fireEvent.keyDown(window, { key: 'V', code: 'KeyV', ctrlKey: true, shiftKey: true });
    await settle();
    expect(onChange).toHaveBeenCalledWith('Control+Shift+V');
    expect(order).toEqual(['save Control+Shift+V', 'resume']);
    expect(button).not.toHaveTextContent('按下快捷键…');
  });

  it('says when a key cannot be recorded and keeps recording; a lone modifier says nothing', async () => {
    const { onChange, button } = setup();
    fireEvent.click(button);
    fireEvent.keyDown(window, { key: 'Shift', code: 'ShiftLeft', shiftKey: true });
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.keyDown(window, { key: 'v', code: 'KeyV' });
    await settle();
    expect(onChange).not.toHaveBeenCalled();
    expect(button).toHaveTextContent('按下快捷键…');
    expect(screen.getByRole('alert')).toHaveTextContent('无法录制 v');
  });

  it('one recorder at a time: starting a second stops the first, and every suspend is resumed', async () => {
    const { mock, buttons } = setup('Alt+C', () => null, 2);
    fireEvent.click(buttons[0]);
    fireEvent.click(buttons[1]);
    await settle();
    expect(buttons[0]).not.toHaveTextContent('按下快捷键…');
    expect(buttons[1]).toHaveTextContent('按下快捷键…');
    fireEvent.keyDown(window, { key: 'Escape', code: 'Escape' });
    await settle();
    expect(mock.callsOf('SettingsService.SuspendGlobalShortcuts')).toHaveLength(2);
    expect(mock.callsOf('SettingsService.ResumeGlobalShortcuts')).toHaveLength(2);
  });

  it.each([
    ['leaving the page', () => window.dispatchEvent(new Event('pagehide'))],
    ['closing the view', (v: { view: { unmount(): void } }) => v.view.unmount()],
  ])('%s while recording resumes the shortcuts', async (_name, end) => {
    const s = setup();
    fireEvent.click(s.button);
    end(s);
    await settle();
    expect(s.mock.callsOf('SettingsService.ResumeGlobalShortcuts')).toHaveLength(1);
  });

  it('records F9 alone', async () => {
    const { onChange, button } = setup();
    fireEvent.click(button);
    fireEvent.keyDown(window, { key: 'F9', code: 'F9' });
    expect(onChange).toHaveBeenCalledWith('F9');
  });

  it('records a double-tapped Alt; a held key does not count as a second tap', async () => {
    vi.useFakeTimers();
    const { onChange, button } = setup();
    fireEvent.click(button);
    fireEvent.keyDown(window, { key: 'Alt', code: 'AltLeft', altKey: true });
    fireEvent.keyDown(window, { key: 'Alt', code: 'AltLeft', altKey: true, repeat: true });
    expect(onChange).not.toHaveBeenCalled();
    vi.advanceTimersByTime(300);
    fireEvent.keyDown(window, { key: 'Alt', code: 'AltLeft', altKey: true });
    expect(onChange).toHaveBeenCalledWith('DoubleAlt');
  });

  it('Escape ends recording with the old binding', async () => {
    const { mock, onChange, button } = setup();
    fireEvent.click(button);
    fireEvent.keyDown(window, { key: 'Escape', code: 'Escape' });
    await settle();
    expect(onChange).not.toHaveBeenCalled();
    expect(button).toHaveTextContent('Alt+C');
    expect(mock.callsOf('SettingsService.ResumeGlobalShortcuts')).toHaveLength(1);
  });

  it('losing the window focus stops recording and resumes', async () => {
    const { mock, button } = setup();
    fireEvent.click(button);
    fireEvent.blur(window);
    await settle();
    expect(button).toHaveTextContent('Alt+C');
    expect(mock.callsOf('SettingsService.ResumeGlobalShortcuts')).toHaveLength(1);
  });

  it('does not resume when the suspension failed', async () => {
    const { mock, button } = setup('Alt+C', () => {
      throw new Error('manager not running');
    });
    fireEvent.click(button);
    fireEvent.click(button);
    await settle();
    expect(mock.callsOf('SettingsService.ResumeGlobalShortcuts')).toHaveLength(0);
  });

  it('keeps other handlers from seeing the keys while recording', () => {
    const { button } = setup();
    const other = vi.fn();
    window.addEventListener('keydown', other);
    fireEvent.click(button);
    fireEvent.keyDown(window, { key: 'x', code: 'KeyX' });
    window.removeEventListener('keydown', other);
    expect(other).not.toHaveBeenCalled();
  });
});

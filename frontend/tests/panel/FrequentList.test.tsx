import { act, fireEvent, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { PanelView } from '../../src/panel/PanelView';
import { installFakeServices, makeClip, type FakeServices } from '../helpers/bridge';
import { advance, renderWithI18n } from '../helpers/render';

async function openFavourites(fake: FakeServices) {
  renderWithI18n(<PanelView />);
  act(() => fake.mock.emit('panel:shown', true));
  await advance(50);
  fireEvent.click(screen.getByRole('tab', { name: '常用' }));
  await advance();
}

const favRows = () => [...screen.getByRole('listbox', { name: '常用' }).querySelectorAll('.clip-row')];

describe('favourites tab', () => {
  let fake: FakeServices;
  beforeEach(() => {
    vi.useFakeTimers();
    fake = installFakeServices([
      makeClip(1, 'plain'),
      makeClip(2, 'pinned one', { pinned: true }),
      makeClip(3, 'pinned two', { pinned: true, isSensitive: true }),
    ]);
  });

  it('lists the pinned entries with badges and tags', async () => {
    await openFavourites(fake);
    const rows = favRows();
    expect(rows.map((r) => r.querySelector('.row-text')!.textContent)).toEqual(['pinned one', 'pinned two']);
    expect(rows[1].querySelector('.shortcut-badge')).toHaveTextContent('Ctrl+2');
    expect(rows[1]).toHaveTextContent('敏感');
    expect(rows[0]).toHaveClass('selected');
  });

  it('a click copies 120 ms later; a double click pastes instead', async () => {
    await openFavourites(fake);
    fireEvent.click(favRows()[1]);
    await advance(119);
    expect(fake.mock.callsOf('ClipService.CopyToClipboardAndHide')).toEqual([]);
    await advance(1);
    expect(fake.mock.callsOf('ClipService.CopyToClipboardAndHide')).toEqual([[3]]);

    fireEvent.click(favRows()[0]);
    fireEvent.click(favRows()[0]);
    fireEvent.doubleClick(favRows()[0]);
    await advance(500);
    expect(fake.mock.callsOf('ClipService.CopyToClipboardAndHide')).toEqual([[3]]);
    expect(fake.mock.callsOf('ClipService.PasteToFocus')).toEqual([[2]]);
  });

  it('Delete in the empty search box unpins the selected entry without asking, and the list reloads', async () => {
    await openFavourites(fake);
    const box = screen.getByRole('combobox');
    fireEvent.keyDown(box, { key: 'ArrowDown' });
    fireEvent.keyDown(box, { key: 'Delete' });
    await advance();
    expect(fake.mock.callsOf('ClipService.Pin')).toEqual([[3, false]]);
    expect(fake.mock.callsOf('ClipService.Confirm')).toEqual([]);
    expect(favRows().map((r) => r.querySelector('.row-text')!.textContent)).toEqual(['pinned one']);
    expect(screen.getByRole('status')).toHaveTextContent('已移出常用');
  });

  it('j, k and Space typed in the search box are text: the selection stays and nothing is previewed', async () => {
    await openFavourites(fake);
    const box = screen.getByRole('combobox');
    for (const key of ['k', 'j', ' ']) expect(fireEvent.keyDown(box, { key }), key).toBe(true);
    await advance();
    expect(favRows()[0]).toHaveClass('selected');
    expect(fake.mock.callsOf('ClipService.ShowHoverPreviewByID')).toEqual([]);
  });

  it('holding Shift+Enter in the search box previews the selected entry by id and releasing hides it', async () => {
    await openFavourites(fake);
    const box = screen.getByRole('combobox');
    fireEvent.keyDown(box, { key: 'Enter', shiftKey: true });
    await advance();
    expect(fake.mock.callsOf('ClipService.ShowHoverPreviewByID').map(([id]) => id)).toEqual([2]);
    fireEvent.keyDown(box, { key: 'ArrowDown' });
    await advance();
    expect(fake.mock.callsOf('ClipService.ShowHoverPreviewByID').map(([id]) => id)).toEqual([2, 3]);
    const hidesBefore = fake.mock.callsOf('ClipService.HideHoverPreview').length;
    fireEvent.keyUp(box, { key: 'Enter', shiftKey: true });
    expect(fake.mock.callsOf('ClipService.HideHoverPreview').length).toBe(hidesBefore + 1);
    expect(fake.mock.callsOf('ClipService.PasteToFocus')).toEqual([]);
  });

  it('shows the empty state without pinned entries', async () => {
    fake.clips = [makeClip(1, 'plain')];
    await openFavourites(fake);
    expect(screen.getByText('暂无常用记录')).toBeInTheDocument();
  });
});

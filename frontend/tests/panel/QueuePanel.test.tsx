import { act, fireEvent, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { PanelView } from '../../src/panel/PanelView';
import { installFakeServices, makeClip, type FakeServices } from '../helpers/bridge';
import { advance, renderWithI18n } from '../helpers/render';

const dataTransfer = () => ({ setData: vi.fn(), setDragImage: vi.fn(), effectAllowed: '' });

/** jsdom has no DragEvent: a mouse event of the drag type carries the pointer position. */
function drag(target: Element, type: 'dragover' | 'drop', clientY = 0) {
  const e = new MouseEvent(type, { bubbles: true, cancelable: true, clientY });
  Object.defineProperty(e, 'dataTransfer', { value: dataTransfer() });
  fireEvent(target, e);
}

function placeRows() {
  const rows = document.querySelectorAll<HTMLElement>('.queue-review-item');
  rows.forEach((row, i) => {
    row.getBoundingClientRect = () => ({ top: i * 40, height: 40, bottom: i * 40 + 40, left: 0 }) as DOMRect;
  });
  return [...rows];
}

async function openQueueTab(fake: FakeServices) {
  renderWithI18n(<PanelView />);
  await advance();
  act(() => fake.mock.emit('panel:shown', true));
  await advance(50);
  fireEvent.click(screen.getByRole('tab', { name: /队列/ }));
  await advance();
}

describe('queue tab', () => {
  let fake: FakeServices;
  beforeEach(() => {
    vi.useFakeTimers();
    fake = installFakeServices([makeClip(1, 'one')]);
    fake.mock.handle('QueueService.ReorderQueue', () => null);
    fake.mock.handle('QueueService.RemoveFromQueue', () => null);
  });

  it('offers to switch the queue on while it is off', async () => {
    await openQueueTab(fake);
    expect(screen.getByText('队列未开启')).toBeInTheDocument();
    expect(screen.getByText('开启后，复制内容会自动入队；目标应用按 Ctrl+V 依次粘贴')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '开启队列模式' }));
    await advance();
    expect(fake.mock.callsOf('QueueService.Enable')).toEqual([[true]]);
    expect(screen.getByText('队列为空')).toBeInTheDocument();
    expect(screen.getByRole('status')).toHaveTextContent('粘贴队列已开启');
  });

  describe('with three entries', () => {
    beforeEach(() => {
      fake.queueEnabled = true;
      fake.queue = ['alpha', 'beta', 'gamma'].map((content, index) => ({ id: 10 + index, content, index }));
    });

    it('lists the entries with positions, the next tag and the footer', async () => {
      await openQueueTab(fake);
      const rows = placeRows();
      expect(rows.map((r) => r.querySelector('.row-index')!.textContent)).toEqual(['1', '2', '3']);
      expect(rows[0]).toHaveClass('next');
      expect(rows[0]).toHaveTextContent('下一项');
      expect(screen.getByText('Ctrl+V 贴下一项')).toBeInTheDocument();
      expect(screen.getByRole('tab', { name: /队列/ })).toHaveTextContent('3');
    });

    it('reorders by dropping on the lower half of a row; the upper half of the next row is no move', async () => {
      await openQueueTab(fake);
      let rows = placeRows();
      const grip = (i: number) => rows[i].querySelector('.queue-grip')!;

      fireEvent.dragStart(grip(0), { dataTransfer: dataTransfer() });
      expect(screen.getByText('拖到此处删除')).toBeInTheDocument();
      drag(rows[1], 'dragover', 45);
      expect(rows[1]).toHaveClass('drop-before');
      drag(rows[1], 'drop', 45);
      await advance();
      expect(fake.mock.callsOf('QueueService.ReorderQueue')).toEqual([]);

      rows = placeRows();
      fireEvent.dragStart(grip(0), { dataTransfer: dataTransfer() });
      drag(rows[2], 'drop', 110);
      await advance();
      expect(fake.mock.callsOf('QueueService.ReorderQueue')).toEqual([[0, 2]]);
      expect(document.querySelector('.queue-drag-preview')).toBeNull();
    });

    it('removes an entry dropped on the footer, or with Delete', async () => {
      await openQueueTab(fake);
      const rows = placeRows();
      fireEvent.dragStart(rows[1].querySelector('.queue-grip')!, { dataTransfer: dataTransfer() });
      drag(screen.getByText('拖到此处删除'), 'drop');
      await advance();
      expect(fake.mock.callsOf('QueueService.RemoveFromQueue')).toEqual([[1]]);

      fireEvent.keyDown(document.body, { key: 'ArrowDown' });
      fireEvent.keyDown(document.body, { key: 'ArrowDown' });
      fireEvent.keyDown(document.body, { key: 'Delete' });
      await advance();
      expect(fake.mock.callsOf('QueueService.RemoveFromQueue')).toEqual([[1], [2]]);
    });

    it('Alt+Down and Alt+Up reorder from the keyboard, also from the search box; the selection moves along', async () => {
      await openQueueTab(fake);
      const box = screen.getByRole('combobox');
      fireEvent.keyDown(box, { key: 'ArrowDown', altKey: true });
      await advance();
      expect(fake.mock.callsOf('QueueService.ReorderQueue')).toEqual([[0, 1]]);
      expect(document.querySelectorAll('.queue-review-item')[1]).toHaveClass('selected');
      fireEvent.keyDown(box, { key: 'ArrowUp', altKey: true });
      fireEvent.keyDown(box, { key: 'ArrowUp', altKey: true });
      await advance();
      expect(fake.mock.callsOf('QueueService.ReorderQueue')).toEqual([[0, 1], [1, 0]]);
    });

    it('exiting the queue empties the list at once', async () => {
      await openQueueTab(fake);
      fireEvent.click(screen.getByRole('button', { name: /退出队列/ }));
      await advance();
      expect(fake.mock.callsOf('QueueService.Enable')).toEqual([[false]]);
      expect(screen.getByText('队列未开启')).toBeInTheDocument();
      expect(screen.getByRole('status')).toHaveTextContent('已退出队列并清空');
    });

    it('a newly queued entry switches to the queue tab and flashes for 900 ms', async () => {
      renderWithI18n(<PanelView />);
      act(() => fake.mock.emit('panel:shown', true));
      await advance(50);
      fake.queue = [...fake.queue, { id: 20, content: 'delta', index: 3 }];
      act(() => {
        fake.mock.emit('queue:changed', fake.queue);
        fake.mock.emit('queue:enqueued', { id: 20, content: 'delta', index: 3 });
      });
      await advance();
      expect(screen.getByRole('tab', { name: /队列/ })).toHaveAttribute('aria-selected', 'true');
      const flashing = () => document.querySelector('.compact-item-flash');
      expect(flashing()).toHaveTextContent('delta');
      await advance(900);
      expect(flashing()).toBeNull();
    });
  });
});

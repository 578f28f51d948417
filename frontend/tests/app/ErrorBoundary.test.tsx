import { screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { ErrorBoundary } from '../../src/app/ErrorBoundary';
import { renderWithI18n } from '../helpers/render';

function Broken(): never {
  throw new Error('cannot read clip');
}

describe('ErrorBoundary', () => {
  it('replaces a failing view by the failure text and the error, and logs it', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    renderWithI18n(
      <ErrorBoundary>
        <Broken />
      </ErrorBoundary>,
    );
    expect(screen.getByRole('alert')).toHaveTextContent('界面加载失败');
    expect(screen.getByText('cannot read clip').tagName).toBe('PRE');
    expect(error).toHaveBeenCalledWith('UI render error:', expect.any(Error));
  });
});

import { act, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToastProvider, useToast, type ToastApi } from './toast';

let api: ToastApi;
function Grab() {
  api = useToast();
  return null;
}

const shown = () => screen.queryAllByRole('status').map((t) => t.querySelector('.toast-text')?.textContent);

describe('toasts', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    render(
      <ToastProvider>
        <Grab />
      </ToastProvider>,
    );
  });
  afterEach(() => vi.useRealTimers());

  it('trims the message and shows nothing for a blank one', () => {
    act(() => api.success('   '));
    act(() => api.info('  Listo  '));
    expect(shown()).toEqual(['Listo']);
  });

  it('keeps the three newest, the newest last', () => {
    act(() => {
      api.info('uno');
      api.info('dos');
      api.info('tres');
      api.info('cuatro');
    });
    expect(shown()).toEqual(['dos', 'tres', 'cuatro']);
  });

  it('removes an error after 4,500 ms and any other after 2,800 ms', () => {
    act(() => {
      api.error('falló');
      api.success('bien');
    });
    act(() => vi.advanceTimersByTime(2799));
    expect(shown()).toEqual(['falló', 'bien']);
    act(() => vi.advanceTimersByTime(1));
    expect(shown()).toEqual(['falló']);
    act(() => vi.advanceTimersByTime(4500 - 2800 - 1));
    expect(shown()).toEqual(['falló']);
    act(() => vi.advanceTimersByTime(1));
    expect(shown()).toEqual([]);
  });

  it('closes at once with "Cerrar aviso", and the later timer changes nothing', () => {
    act(() => {
      api.showToast('primero'); // success by default
      api.error('segundo');
    });
    expect(screen.getAllByRole('status')[0]).toHaveClass('toast-success');
    act(() => screen.getAllByRole('button', { name: 'Cerrar aviso' })[0].click());
    expect(shown()).toEqual(['segundo']);
    act(() => vi.advanceTimersByTime(3000));
    expect(shown()).toEqual(['segundo']);
  });
});

it('useToast outside the provider fails with its message', () => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  expect(() => renderHook(() => useToast())).toThrow('useToast debe utilizarse dentro de ToastProvider');
});

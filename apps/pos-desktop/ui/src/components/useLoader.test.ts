import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { deferred } from '../test/fakeCore';
import { useLoader } from './useLoader';

describe('useLoader failures', () => {
  it('tells the newest failed load once, never one overtaken by a newer load', async () => {
    const answers = [deferred<string[]>(), deferred<string[]>(), deferred<string[]>()];
    let call = 0;
    const onFailure = vi.fn();
    const { result } = renderHook(() => useLoader(() => answers[call++].promise, [] as string[], [], onFailure));
    await act(async () => answers[0].reject('Sin conexión.'));
    expect(onFailure).toHaveBeenCalledWith('Sin conexión.');

    act(() => {
      void result.current.reload().catch(() => undefined);
      void result.current.reload().catch(() => undefined);
    });
    await act(async () => answers[1].reject('Respuesta vieja.'));
    await act(async () => answers[2].reject('Permiso denegado.'));
    expect(onFailure.mock.calls).toEqual([['Sin conexión.'], ['Permiso denegado.']]);
    expect(result.current.error).toBe('Permiso denegado.');
  });
});

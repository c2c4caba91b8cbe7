import { act, render, renderHook, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { ToastProvider } from '../lib/toast';
import { deferred } from '../test/fakeCore';
import { ConfirmDialog } from './ConfirmDialog';
import { DataTable } from './DataTable';
import { foldColumns } from './foldColumns';
import { stackedOnPhones } from './stackedOnPhones';
import { LoadState } from './LoadState';
import { MoneyInput, moneyFieldText } from './MoneyInput';
import { PromptDialog } from './PromptDialog';
import { useAction } from './useAction';
import { useLoader } from './useLoader';
import { VirtualList } from './VirtualList';

function Amount({ initial = 0, clampTo }: { initial?: number; clampTo?: number }) {
  const [value, setValue] = useState(initial);
  return (
    <>
      <MoneyInput aria-label="Monto" value={value} onValueChange={(n) => setValue(clampTo === undefined ? n : Math.min(n, clampTo))} />
      <output aria-label="valor">{value}</output>
    </>
  );
}

describe('MoneyInput', { timeout: 15_000 }, () => {
  it.each([
    ['12,5', 12.5],
    ['1.234,56', 1234.56],
    ['12.5', 12.5],
    ['abc', 0],
    ['', 0],
  ])('reads "%s" as %s and keeps the text as typed', async (typed, value) => {
    const user = userEvent.setup();
    render(<Amount />);
    const field = screen.getByLabelText('Monto');
    if (typed) await user.type(field, typed);
    expect(screen.getByLabelText('valor')).toHaveTextContent(String(value));
    expect(field).toHaveValue(typed);
  });

  it.each([
    ['1500', '1.500,00', 1500],
    ['6.5', '6,50', 6.5],
    ['11,5', '11,50', 11.5],
    ['1.500,00', '1.500,00', 1500],
    ['0', '', 0],
  ])('shows "%s" as "%s" once the person leaves the field', async (typed, shown, value) => {
    const user = userEvent.setup();
    render(<Amount />);
    const field = screen.getByLabelText('Monto');
    await user.type(field, typed);
    await user.tab();
    expect(field).toHaveValue(shown);
    expect(screen.getByLabelText('valor')).toHaveTextContent(String(value));
  });

  it('refuses the ambiguous "1.500" with a hint, keeps the text, holds 0 and blocks its form', async () => {
    const user = userEvent.setup();
    const onSubmit = vi.fn((e: { preventDefault: () => void }) => e.preventDefault());
    render(
      <form onSubmit={onSubmit}>
        <Amount />
        <button type="submit">Enviar</button>
      </form>,
    );
    const field = screen.getByLabelText('Monto') as HTMLInputElement;
    await user.type(field, '1.500');
    await user.tab();
    expect(field).toHaveValue('1.500');
    expect(screen.getByRole('alert')).toHaveTextContent('Use coma para los decimales: 1.500,00 o 1,5');
    expect(field).toHaveAttribute('aria-invalid', 'true');
    expect(field.validity.valid).toBe(false);
    expect(screen.getByLabelText('valor')).toHaveTextContent('0');
    await user.click(screen.getByRole('button', { name: 'Enviar' }));
    expect(onSubmit).not.toHaveBeenCalled();
    await user.clear(field);
    await user.type(field, '1.500,00');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(field.validity.valid).toBe(true);
  });

  it('shows 0 as an empty field with "0,00", takes a value set from outside, and selects its text on focus', async () => {
    const user = userEvent.setup();
    render(<Amount clampTo={100} initial={365.5} />);
    const field = screen.getByLabelText('Monto') as HTMLInputElement;
    expect(field).toHaveValue('365,50');
    await user.click(field);
    expect(field.selectionStart).toBe(0);
    expect(field.selectionEnd).toBe(6);
    await user.keyboard('150');
    expect(field).toHaveValue('100,00'); // clamped by the caller, shown as the caller holds it
    expect(moneyFieldText(0)).toBe('');
    await user.clear(field);
    expect(field).toHaveAttribute('placeholder', '0,00');
  });
});

describe('DataTable and VirtualList', () => {
  const rows = Array.from({ length: 50_000 }, (_, i) => ({ id: i, name: `Fila ${i}` }));
  const columns = [
    { key: 'id', header: 'N.º', cell: (r: (typeof rows)[number]) => r.id, align: 'right' as const },
    { key: 'name', header: 'Nombre', cell: (r: (typeof rows)[number]) => r.name },
  ];

  it('draws a short table whole, with its headers and an empty text', () => {
    const { rerender } = render(<DataTable label="Tabla" columns={columns} rows={rows.slice(0, 3)} rowKey={(r) => r.id} />);
    const table = screen.getByRole('table', { name: 'Tabla' });
    expect(within(table).getAllByRole('columnheader').map((h) => h.textContent)).toEqual(['N.º', 'Nombre']);
    expect(within(table).getAllByRole('row')).toHaveLength(4);
    rerender(<DataTable label="Tabla" columns={columns} rows={[]} rowKey={(r) => r.id} empty="Sin gastos" />);
    expect(within(screen.getByRole('table')).getByText('Sin gastos')).toBeInTheDocument();
  });

  it('draws a folding column a second time under its host, in fold order, and leaves the others alone', () => {
    const three = [
      ...columns,
      { key: 'note', header: 'Nota', cell: (r: (typeof rows)[number]) => `Nota ${r.id}` },
    ];
    const folded = foldColumns(stackedOnPhones(three), [
      { column: 'note', into: 'id' },
      { column: 'name', into: 'id' },
    ]);
    render(<DataTable label="Plegable" columns={folded} rows={rows.slice(0, 1)} rowKey={(r) => r.id} />);
    const table = screen.getByRole('table', { name: 'Plegable' });
    const [host, name, note] = within(table).getAllByRole('cell');
    // The host keeps its own content first; the folded copies follow, marked so CSS shows them only when folded.
    expect(Array.from(host.querySelectorAll('.folded')).map((f) => [f.className, f.textContent])).toEqual([
      ['folded folded-note', 'Nota 0'],
      ['folded folded-name', 'Fila 0'],
    ]);
    expect(host.querySelector('.stacked-label')?.getAttribute('data-label')).toBe('N.º');
    expect([name.textContent, note.textContent]).toEqual(['Fila 0', 'Nota 0']);
    const heads = within(table).getAllByRole('columnheader');
    expect(Array.from(heads[0].querySelectorAll('.folded')).map((f) => f.textContent)).toEqual(['Nota', 'Nombre']);
    expect(heads.slice(1).map((h) => h.textContent)).toEqual(['Nombre', 'Nota']);
  });

  it('draws only a window of a table or list of 50,000 rows', () => {
    render(<DataTable label="Larga" columns={columns} rows={rows} rowKey={(r) => r.id} />);
    expect(within(screen.getByRole('table', { name: 'Larga' })).getAllByRole('row').length).toBeLessThan(100);
    render(<VirtualList label="Lista" items={rows} itemKey={(r) => r.id} estimateHeight={40} renderItem={(r) => r.name} />);
    expect(within(screen.getByRole('list', { name: 'Lista' })).queryAllByRole('listitem').length).toBeLessThan(100);
  });
});

describe('dialogs', () => {
  it('the confirm dialog confirms, cancels with Escape, and holds still while busy', async () => {
    const user = userEvent.setup();
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    const { rerender } = render(
      <ConfirmDialog title="Anular venta" message="¿Seguro?" confirmLabel="Anular" danger onConfirm={onConfirm} onCancel={onCancel} />,
    );
    await user.click(screen.getByRole('button', { name: 'Anular' }));
    await user.keyboard('{Escape}');
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onCancel).toHaveBeenCalledTimes(1);
    rerender(<ConfirmDialog title="Anular venta" message="¿Seguro?" confirmLabel="Anular" busy onConfirm={onConfirm} onCancel={onCancel} />);
    await user.keyboard('{Escape}');
    expect(screen.getByRole('button', { name: 'Anular' })).toBeDisabled();
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it('the prompt dialog needs a text when required and hands it over as typed', async () => {
    const user = userEvent.setup();
    const onConfirm = vi.fn();
    render(<PromptDialog title="Motivo" label="Motivo de la anulación" confirmLabel="Confirmar" required onConfirm={onConfirm} onCancel={() => {}} />);
    const button = screen.getByRole('button', { name: 'Confirmar' });
    expect(button).toBeDisabled();
    await user.type(screen.getByLabelText('Motivo de la anulación'), '   ');
    expect(button).toBeDisabled();
    await user.type(screen.getByLabelText('Motivo de la anulación'), 'Error de talla{Enter}');
    expect(onConfirm).toHaveBeenCalledWith('   Error de talla');
  });
});

describe('useAction and useLoader', () => {
  it('runs an action once at a time and shows its notice or the core\'s text', async () => {
    const pending = deferred<number>();
    const action = vi.fn(() => pending.promise);
    const { result } = renderHook(() => useAction(), { wrapper: ToastProvider });
    let first: Promise<number | undefined> | undefined;
    act(() => {
      first = result.current.run(action, (n) => `Listo: ${n}`);
      void result.current.run(action);
    });
    expect(action).toHaveBeenCalledTimes(1);
    expect(result.current.busy).toBe(true);
    await act(async () => pending.resolve(7));
    expect(await first).toBe(7);
    expect(screen.getByRole('status')).toHaveTextContent('Listo: 7');
    await act(async () => {
      expect(await result.current.run(() => Promise.reject('Caja cerrada.'))).toBeUndefined();
    });
    expect(screen.getAllByRole('status').at(-1)).toHaveTextContent('Caja cerrada.');
    expect(result.current.busy).toBe(false);
  });

  it('hands a failure to the form\'s own message line instead of a notice when asked to', async () => {
    const { result } = renderHook(() => useAction(), { wrapper: ToastProvider });
    const onFailure = vi.fn();
    await act(async () => {
      expect(await result.current.run(() => Promise.reject('Monto insuficiente.'), 'Listo', onFailure)).toBeUndefined();
    });
    expect(onFailure).toHaveBeenCalledWith('Monto insuficiente.');
    expect(screen.queryByRole('status')).toBeNull();
    expect(result.current.busy).toBe(false);
  });

  it.each([
    ['the hook\'s own box', (box: (t: string) => void) => [box, undefined] as const, 1],
    ['one run\'s own box', (box: (t: string) => void) => ['toast', box] as const, 1],
    ['silence for one run', () => ['toast', 'silent'] as const, 0],
  ])('a failure goes to %s instead of a notice', async (_name, pick, boxCalls) => {
    const box = vi.fn();
    const [forHook, forRun] = pick(box);
    const { result } = renderHook(() => useAction(forHook), { wrapper: ToastProvider });
    await act(async () => {
      expect(await result.current.run(() => Promise.reject('PIN incorrecto.'), 'Listo', forRun)).toBeUndefined();
    });
    expect(box).toHaveBeenCalledTimes(boxCalls);
    if (boxCalls) expect(box).toHaveBeenCalledWith('PIN incorrecto.');
    expect(screen.queryAllByRole('status')).toEqual([]);
    expect(result.current.busy).toBe(false);
  });

  it('loads with busy and error state, keeps the last good data, and drops an answer overtaken by a newer load', async () => {
    const answers = [deferred<string[]>(), deferred<string[]>(), deferred<string[]>()];
    let call = 0;
    const { result } = renderHook(() => useLoader(() => answers[call++].promise, [] as string[]));
    expect(result.current.busy).toBe(true);
    await act(async () => answers[0].resolve(['a']));
    expect(result.current).toMatchObject({ data: ['a'], busy: false, error: '' });

    let slow: Promise<string[]> | undefined;
    act(() => {
      slow = result.current.reload();
      void result.current.reload().catch(() => undefined);
    });
    await act(async () => answers[2].reject('Sin conexión.'));
    await act(async () => answers[1].resolve(['viejo']));
    await slow;
    await waitFor(() => expect(result.current.busy).toBe(false));
    expect(result.current).toMatchObject({ data: ['a'], error: 'Sin conexión.' });
  });

  it('tells the caller of each failed load once, but not of one overtaken by a newer load', async () => {
    const answers = [deferred<string>(), deferred<string>(), deferred<string>(), deferred<string>()];
    let call = 0;
    const onFailure = vi.fn();
    const { result } = renderHook(() => useLoader(() => answers[call++].promise, '', [], onFailure));
    await act(async () => answers[0].reject('BD ocupada.'));
    act(() => void result.current.reload().catch(() => undefined));
    await act(async () => answers[1].reject('BD ocupada.'));
    expect(onFailure.mock.calls).toEqual([['BD ocupada.'], ['BD ocupada.']]); // the same text twice is two notices

    act(() => {
      void result.current.reload().catch(() => undefined);
      void result.current.reload().catch(() => undefined);
    });
    await act(async () => answers[2].reject('Respuesta vieja.'));
    await act(async () => answers[3].resolve('ok'));
    expect(onFailure).toHaveBeenCalledTimes(2);
    expect(result.current).toMatchObject({ data: 'ok', error: '' });
  });

  it('LoadState shows "Cargando..." on the first load and the failure with a retry', async () => {
    const user = userEvent.setup();
    const retry = vi.fn();
    const { rerender } = render(<LoadState busy error="" firstLoad>filas</LoadState>);
    expect(screen.getByText('Cargando...')).toBeInTheDocument();
    rerender(<LoadState busy={false} error="Sin conexión." onRetry={retry}>filas</LoadState>);
    expect(screen.getByRole('alert')).toHaveTextContent('Sin conexión.');
    expect(screen.getByText('filas')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Reintentar' }));
    expect(retry).toHaveBeenCalled();
  });
});

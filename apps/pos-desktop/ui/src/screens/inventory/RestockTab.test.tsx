import { configure, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { todayLocalDate } from '../../lib/format';
import type { MerchandiseEntryHistoryDto, RecordMerchandiseEntryRequest } from '../../lib/types';
import { product, variant } from '../counter/testProducts';
import { EMPTY_HISTORY, JEAN, BAG, startInventory, tab } from './inventoryTestKit';

configure({ asyncUtilTimeout: 5000 });

const HISTORY: MerchandiseEntryHistoryDto = {
  date_from: '2025-03-07',
  date_to: '2025-03-07',
  total_batches: 4,
  total_units: 9,
  total_lines: 5,
  batches: ['a', 'b', 'c', 'd'].map((key, i) => ({
    batch_key: key,
    local_date: '2025-03-07',
    local_time: `1${i}:00`,
    created_at: '',
    note: i === 0 ? 'Factura #0482' : '',
    user_name: 'Dueño',
    total_units: i === 0 ? 6 : 1,
    items_count: i === 0 ? 2 : 1,
    items:
      i === 0
        ? [
            { movement_id: 1, product_name: 'Jean Clásico', sku: 'JEAN-28', size: '28', color: 'Azul', qty_added: 5, current_stock: 9 },
            { movement_id: 2, product_name: 'Cartera', sku: 'SKU-0003', size: 'Única', color: 'Estándar', qty_added: 1, current_stock: 801 },
          ]
        : [{ movement_id: 10 + i, product_name: 'Jean Clásico', sku: 'JEAN-30', size: '30', color: 'Azul', qty_added: 1, current_stock: 2 }],
  })),
};

// A product whose name holds the jean's barcode, so that text hits two variants.
const NAMESAKE = product({ id: 9, name: 'Etiqueta 7591234567890', variants: [variant({ id: 91, sku: 'ET-1' })] });

describe('restock subtab', { timeout: 30_000 }, () => {
  it('adds by an exact barcode on Enter, reads the cost "12,5", and records the entry', async () => {
    const { core, user } = startInventory(
      { record_merchandise_entry: () => 3 },
      { products: [NAMESAKE, JEAN, BAG], props: { requestedSubtab: 'restock' } },
    );
    const search = await screen.findByPlaceholderText('Buscar por nombre, SKU, código o talla (Enter agrega)...');
    await screen.findByText('Etiqueta 7591234567890');
    await user.type(search, '7591234567890{Enter}');
    expect(search).toHaveValue('');
    const list = screen.getByRole('list', { name: 'Mercancía recibida' });
    expect(within(list).getByText('Jean Clásico')).toBeInTheDocument();
    expect(list).toHaveTextContent('Stock actual: 4 → Nuevo: 5');
    expect(screen.getByRole('heading', { name: '2. Lista de Mercancía Recibida (1)' })).toBeInTheDocument();

    // A text with several hits and no exact code adds nothing.
    await user.type(search, 'azul{Enter}');
    expect(search).toHaveValue('azul');
    const hits = screen.getByRole('list', { name: 'Resultados de mercancía' });
    const jean30 = within(hits).getAllByRole('listitem').find((li) => li.textContent?.includes('JEAN-30')) as HTMLElement;
    await user.click(within(jean30).getByRole('button', { name: '+ Añadir' }));
    await user.click(within(jean30).getByRole('button', { name: 'En lista (+1)' }));
    expect(within(jean30).getByRole('button', { name: 'En lista (+2)' })).toBeInTheDocument();

    const cost = within(list).getAllByLabelText('Costo ($)')[0];
    expect(cost).toHaveValue('10');
    await user.clear(cost);
    await user.type(cost, '12,5');
    await user.type(screen.getByLabelText('Proveedor / Nro. Factura o Nota de Compra (opcional)'), ' Factura 9 ');
    expect(screen.getByText('Total a ingresar: +3 unidades (2 productos)')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Registrar Ingreso al Inventario' }));

    expect(await screen.findByText('Ingreso registrado: +3 unidades en 2 producto(s)')).toBeInTheDocument();
    expect(core.argsOf('record_merchandise_entry')[0].req as RecordMerchandiseEntryRequest).toEqual({
      supplier_note: 'Factura 9',
      items: [
        { variant_id: 71, qty_added: 1, new_cost_usd: 12.5 },
        { variant_id: 72, qty_added: 2, new_cost_usd: null },
      ],
    });
    expect(screen.getByText(/Selecciona productos existentes de la izquierda/)).toBeInTheDocument();
    expect(screen.getByLabelText('Proveedor / Nro. Factura o Nota de Compra (opcional)')).toHaveValue('');
    const today = todayLocalDate();
    await waitFor(() => expect(core.argsOf('get_merchandise_entries').at(-1)).toEqual({ dateFrom: today, dateTo: today }));
  });

  it('stops an emptied quantity with the product named, and keeps the list after a refused entry', async () => {
    const { core, user } = startInventory(
      {
        record_merchandise_entry: () => {
          throw 'El costo no puede ser negativo.';
        },
      },
      { props: { requestedSubtab: 'restock' } },
    );
    await screen.findByText('Cartera');
    await user.click(screen.getAllByRole('button', { name: '+ Añadir' })[2]);
    const qty = screen.getByLabelText('Cantidad recibida de Cartera Única / Estándar');
    await user.clear(qty);
    await user.click(screen.getByRole('button', { name: 'Registrar Ingreso al Inventario' }));
    expect(await screen.findByText('Verifica la cantidad ingresada para Cartera.')).toBeInTheDocument();
    expect(core.argsOf('record_merchandise_entry')).toHaveLength(0);

    await user.type(qty, '4');
    await user.click(screen.getByRole('button', { name: 'Registrar Ingreso al Inventario' }));
    expect(await screen.findByText('El costo no puede ser negativo.')).toBeInTheDocument();
    expect(screen.getByRole('list', { name: 'Mercancía recibida' })).toHaveTextContent('Nuevo: 804');
  });

  it('offers a new product when nothing is found', async () => {
    const { user } = startInventory({}, { props: { requestedSubtab: 'restock' } });
    await screen.findByText('Cartera');
    await user.type(screen.getByPlaceholderText(/Enter agrega/), 'zzz');
    expect(screen.getByText('No se encontraron productos con "zzz".')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Crear producto nuevo' }));
    expect(await screen.findByRole('dialog', { name: 'Nuevo Producto' })).toBeInTheDocument();
  });

  it('clears an unknown scanned code and names it, so the next scan starts clean', async () => {
    const { user } = startInventory({}, { props: { requestedSubtab: 'restock' } });
    await screen.findByText('Cartera');
    const search = screen.getByPlaceholderText(/Enter agrega/);
    await user.type(search, '0000000000017{Enter}');
    expect(search).toHaveValue('');
    expect(await screen.findByRole('status')).toHaveTextContent('Código no registrado: 0000000000017');
    expect(screen.getByRole('heading', { name: '2. Lista de Mercancía Recibida (0)' })).toBeInTheDocument();
    // The next scan lands on its own and is added.
    await user.type(search, '7591234567890{Enter}');
    expect(search).toHaveValue('');
    expect(screen.getByRole('heading', { name: '2. Lista de Mercancía Recibida (1)' })).toBeInTheDocument();
  });

  it('shows the history by day, range or whole, opens the first three batches, and queues a batch\'s labels', async () => {
    const { core, user } = startInventory(
      { get_merchandise_entries: (a) => (a.dateFrom === null ? HISTORY : EMPTY_HISTORY) },
      { props: { requestedSubtab: 'restock' } },
    );
    expect(await screen.findByText('No hay ingresos de mercancía registrados para la fecha seleccionada.')).toBeInTheDocument();
    const today = todayLocalDate();
    expect(core.argsOf('get_merchandise_entries')[0]).toEqual({ dateFrom: today, dateTo: today });
    expect(screen.queryByRole('button', { name: 'Hoy' })).not.toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Por rango' }));
    expect(screen.getByLabelText('Desde')).toHaveValue(today);
    await user.click(screen.getByRole('button', { name: 'Todo' }));
    expect(await screen.findByText('Historial completo')).toBeInTheDocument();
    expect(core.argsOf('get_merchandise_entries').at(-1)).toEqual({ dateFrom: null, dateTo: null });
    expect(await screen.findByText('+9 unidades')).toBeInTheDocument();

    const heads = screen.getAllByRole('button', { expanded: true });
    expect(heads).toHaveLength(3);
    expect(screen.getAllByRole('button', { expanded: false })).toHaveLength(1);
    expect(heads[0]).toHaveTextContent('07/03/2025 · 10:00');
    expect(heads[0]).toHaveTextContent('Factura #0482');
    expect(heads[0]).toHaveTextContent('Registrado por Dueño · 2 productos');
    expect(heads[1]).toHaveTextContent('Compra / Ingreso de mercancía');
    await user.click(heads[1]);
    expect(heads[1]).toHaveAttribute('aria-expanded', 'false');

    await user.click(screen.getByRole('button', { name: 'Imprimir Etiquetas del Lote (+6)' }));
    expect(await screen.findByText('2 producto(s) del lote listos para imprimir etiquetas')).toBeInTheDocument();
    expect(tab('Etiquetas')).toHaveAttribute('aria-selected', 'true');
    const queue = screen.getByRole('list', { name: 'Cola de impresión' });
    expect(within(queue).getByLabelText('Etiquetas de Jean Clásico 28 / Azul')).toHaveValue(5);
    expect(within(queue).getByLabelText('Etiquetas de Cartera Única / Estándar')).toHaveValue(1);
  });
});

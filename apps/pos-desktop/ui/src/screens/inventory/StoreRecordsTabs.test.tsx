import { configure, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { AddLayawayPaymentRequest, CreateLayawayRequest, ProcessExchangeRequest } from '../../lib/types';
import { CATEGORIES, kardexRow, layaway, reloads, sale, startInventory, tab } from './inventoryTestKit';

configure({ asyncUtilTimeout: 5000 });

describe('categories subtab', { timeout: 30_000 }, () => {
  it('adds a category, and deletes one only after confirming; the core\'s refusal shows in the red line', async () => {
    const { core, user } = startInventory({
      create_category: (a) => ({ id: 9, name: String(a.name).trim(), product_count: 0 }),
      delete_category: (a) => {
        if (a.id === 2) throw "No se puede eliminar 'Pantalones': tiene 2 producto(s) asignado(s).";
        return null;
      },
    });
    await screen.findByText('Cartera');
    await user.click(tab('Categorías'));
    await user.type(screen.getByPlaceholderText('Nombre de categoría...'), ' Zapatos ');
    await user.click(screen.getByRole('button', { name: 'Agregar Categoría' }));
    expect(await screen.findByText('Categoría "Zapatos" agregada')).toBeInTheDocument();
    expect(core.argsOf('create_category')).toEqual([{ name: ' Zapatos ' }]);
    expect(screen.getByPlaceholderText('Nombre de categoría...')).toHaveValue('');

    const table = screen.getByRole('table', { name: 'Categorías' });
    const pants = within(table).getByText('Pantalones').closest('tr') as HTMLElement;
    expect(pants).toHaveTextContent('2');
    await user.click(within(pants).getByRole('button', { name: 'Eliminar' }));
    const confirm = screen.getByRole('dialog', { name: 'Eliminar categoría' });
    await user.click(within(confirm).getByRole('button', { name: 'Cancelar' }));
    expect(core.argsOf('delete_category')).toHaveLength(0);

    await user.click(within(pants).getByRole('button', { name: 'Eliminar' }));
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Eliminar' }));
    expect(await screen.findByRole('alert')).toHaveTextContent("No se puede eliminar 'Pantalones': tiene 2 producto(s) asignado(s).");
    expect(core.argsOf('delete_category')).toEqual([{ id: 2 }]);
    expect(within(table).getAllByRole('row')).toHaveLength(1 + CATEGORIES.length);

    const other = within(table).getByText('Accesorios').closest('tr') as HTMLElement;
    await user.click(within(other).getByRole('button', { name: 'Eliminar' }));
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Eliminar' }));
    expect(await screen.findByText('Categoría eliminada')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });
});

describe('exchanges subtab', { timeout: 30_000 }, () => {
  it('sends the form as it stands and shows the core\'s refusal or the difference', async () => {
    const { core, user } = startInventory({
      list_recent_sales: () => [sale(4, 40), sale(3, 25)],
      process_size_exchange: (a) => {
        const req = a.req as ProcessExchangeRequest;
        if (req.returned_variant_id === 0) throw 'Variante devuelta no encontrada.';
        return req.new_variant_id === 31 ? 15 : 0;
      },
    });
    await screen.findByText('Cartera');
    await user.click(tab('Cambios de Talla'));
    const saleBox = screen.getByLabelText('Venta Original') as HTMLSelectElement;
    expect(saleBox.value).toBe('4');
    expect([...saleBox.options].map((o) => o.text)).toEqual(['CBX-4 — Cliente General ($40,00)', 'CBX-3 — Cliente General ($25,00)']);
    const returned = screen.getByLabelText('Prenda/Talla que devuelve el cliente (+stock)') as HTMLSelectElement;
    expect([...returned.options].map((o) => o.text)).toEqual([
      'Seleccione variante devuelta...',
      'Jean Clásico — Talla 28 / Azul (Stock: 4)',
      'Jean Clásico — Talla 30 / Azul (Stock: 1)',
      'Cartera — Talla Única / Estándar (Stock: 800)',
    ]);
    expect(screen.getByLabelText('Motivo')).toHaveValue('Cambio de talla');

    await user.click(screen.getByRole('button', { name: 'Procesar Cambio de Talla' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Variante devuelta no encontrada.');
    expect(core.argsOf('process_size_exchange')[0].req).toEqual({
      original_sale_id: 4,
      returned_variant_id: 0,
      new_variant_id: 0,
      qty: 1,
      note: 'Cambio de talla',
    });

    await user.selectOptions(saleBox, '3');
    await user.selectOptions(returned, '71');
    await user.selectOptions(screen.getByLabelText('Nueva talla/prenda que se lleva (-stock)'), '31');
    await user.clear(screen.getByLabelText('Cantidad'));
    await user.click(screen.getByRole('button', { name: 'Procesar Cambio de Talla' }));
    expect(await screen.findByText('Cambio procesado · Dif.: $15,00')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(core.argsOf('process_size_exchange')[1].req).toMatchObject({ original_sale_id: 3, returned_variant_id: 71, new_variant_id: 31, qty: 1 });
    // The reload keeps the user's choices.
    await reloads(core, 2);
    expect(saleBox.value).toBe('3');

    await user.selectOptions(screen.getByLabelText('Nueva talla/prenda que se lleva (-stock)'), '72');
    await user.click(screen.getByRole('button', { name: 'Procesar Cambio de Talla' }));
    expect(await screen.findByText('Cambio de talla ejecutado sin diferencia')).toBeInTheDocument();
  });
});

describe('layaways subtab', { timeout: 30_000 }, () => {
  it('takes a layaway in bolivars and clears only the customer', async () => {
    const { core, user } = startInventory({ create_layaway: () => 1 });
    await screen.findByText('Cartera');
    await user.click(tab('Apartados / Abonos'));
    expect(screen.getByText('No hay apartados registrados.')).toBeInTheDocument();
    expect(screen.getByLabelText('Prenda')).toHaveValue('71');
    expect(screen.getByPlaceholderText('Abono inicial')).toHaveValue('10,00');
    await user.type(screen.getByLabelText('Nombre del cliente'), 'María Pérez');
    await user.type(screen.getByLabelText('Teléfono WhatsApp'), '0414-555');
    await user.selectOptions(screen.getByLabelText('Prenda'), '31');
    await user.selectOptions(screen.getByLabelText('Método'), 'pago_movil');
    await user.clear(screen.getByPlaceholderText('Abono inicial'));
    await user.type(screen.getByPlaceholderText('Abono inicial'), '400');
    await user.click(screen.getByRole('button', { name: 'Apartar Prenda' }));
    expect(await screen.findByText('Apartado registrado y prenda reservada')).toBeInTheDocument();
    expect(core.argsOf('create_layaway')[0].req as CreateLayawayRequest).toEqual({
      customer_name: 'María Pérez',
      customer_phone: '0414-555',
      variant_id: 31,
      qty: 1,
      initial_method: 'pago_movil',
      initial_currency: 'VES',
      initial_amount_original: 400,
      reference_code: '',
    });
    expect(screen.getByLabelText('Nombre del cliente')).toHaveValue('');
    expect(screen.getByLabelText('Teléfono WhatsApp')).toHaveValue('');
    expect(screen.getByLabelText('Prenda')).toHaveValue('31');
    expect(screen.getByPlaceholderText('Abono inicial')).toHaveValue('400,00');
  });

  it('reads a payment "12,5" as 12.5, sends nothing for 0 or a cancel, and shows completed layaways without the button', async () => {
    const { core, user } = startInventory({
      list_layaways: () => [
        layaway({ id: 1, customer_phone: '0414-555', remaining_usd: 12.5 }),
        layaway({ id: 2, customer_name: 'Luis', status: 'completed', paid_usd: 25, remaining_usd: 0 }),
      ],
      add_layaway_payment: () => null,
    });
    await screen.findByText('Cartera');
    await user.click(tab('Apartados / Abonos'));
    const cards = screen.getAllByRole('listitem');
    expect(cards[0]).toHaveTextContent('María · 0414-555');
    expect(cards[0]).toHaveTextContent('Total: $25,00 · Abonado: $10,00 · Resta: $12,50');
    expect(within(cards[1]).queryByRole('button')).not.toBeInTheDocument();
    expect(cards[1]).toHaveTextContent('Completado');

    const pay = within(cards[0]).getByRole('button', { name: 'Registrar Abono' });
    await user.click(pay);
    const field = screen.getByLabelText('Ingrese abono en USD (Pendiente $12,50):');
    expect(field).toHaveValue('12,50');
    await user.clear(field);
    await user.type(field, '0{Enter}');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    await user.click(pay);
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Cancelar' }));
    expect(core.argsOf('add_layaway_payment')).toHaveLength(0);

    await user.click(pay);
    await user.clear(screen.getByLabelText(/Ingrese abono en USD/));
    await user.type(screen.getByLabelText(/Ingrese abono en USD/), '12,5{Enter}');
    await reloads(core, 2);
    expect(core.argsOf('add_layaway_payment').map((a) => a.req as AddLayawayPaymentRequest)).toEqual([
      { layaway_id: 1, method: 'efectivo_usd', currency: 'USD', amount_original: 12.5, reference_code: '' },
    ]);
  });

  it('shows the core\'s refusal of a layaway in the red line', async () => {
    const { user } = startInventory({
      create_layaway: () => {
        throw 'Stock insuficiente para apartar este producto.';
      },
    });
    await screen.findByText('Cartera');
    await user.click(tab('Apartados / Abonos'));
    await user.type(screen.getByLabelText('Nombre del cliente'), 'Ana');
    await user.click(screen.getByRole('button', { name: 'Apartar Prenda' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Stock insuficiente para apartar este producto.');
    expect(screen.getByLabelText('Nombre del cliente')).toHaveValue('Ana');
  });
});

describe('kardex subtab', { timeout: 30_000 }, () => {
  it('filters by kind and by local day, and words each movement', async () => {
    const { user } = startInventory({
      get_kardex: () => [
        kardexRow({ id: 1, movement_type: 'purchase', qty_delta: 5, note: 'Factura 9', created_at: '2025-03-08T02:00:00Z' }),
        kardexRow({ id: 2, movement_type: 'exchange_in', qty_delta: 1, created_at: '2025-03-08T15:00:00Z' }),
        kardexRow({ id: 3, movement_type: 'exchange_out', qty_delta: -1, size: '30', created_at: '2025-03-08T15:00:00Z' }),
        kardexRow({ id: 4, movement_type: 'void_restock', qty_delta: 2, created_at: '2025-03-08T15:00:00Z' }),
      ],
    });
    await screen.findByText('Cartera');
    await user.click(tab('Kardex'));
    const table = screen.getByRole('table', { name: 'Kardex' });
    expect(within(table).getAllByRole('columnheader').map((h) => h.textContent)).toEqual([
      'Fecha y hora',
      'Producto / Talla',
      'Movimiento',
      'Cantidad',
      'Usuario',
      'Nota',
    ]);
    const first = within(table).getAllByRole('row')[1];
    expect(first).toHaveTextContent('07/03/2025 22:00');
    expect(first).toHaveTextContent('Jean Clásico (28/Azul)');
    expect(first).toHaveTextContent('Compra / Ingreso');
    expect(within(first).getByText('+5')).toHaveClass('qty-in');

    await user.click(screen.getByRole('button', { name: 'Cambios' }));
    expect(within(table).getAllByRole('row').slice(1).map((r) => within(r).getAllByRole('cell')[2].textContent)).toEqual([
      'Cambio',
      'Cambio',
    ]);
    expect(within(table).getByText('-1')).toHaveClass('qty-out');
    await user.click(screen.getByRole('button', { name: 'Ajustes' }));
    expect(within(table).getByText('Sin movimientos')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Todos' }));
    expect(within(table).getByText('Ajuste')).toBeInTheDocument();

    await user.type(screen.getByLabelText('Día del movimiento'), '2025-03-07');
    expect(within(table).getAllByRole('row')).toHaveLength(2);
    await user.click(screen.getByRole('button', { name: 'Ver todos los días' }));
    expect(within(table).getAllByRole('row')).toHaveLength(5);
  });
});

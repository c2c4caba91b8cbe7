import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { ToastProvider } from '../../lib/toast';
import type {
  ActiveRegisterDto,
  ActiveUser,
  BranchInventoryItemDto,
  BranchSummaryDto,
  ClosedRegisterAuditDto,
  SaleSummaryDto,
} from '../../lib/types';
import { NOT_AVAILABLE, installFakeCore, type Handler } from '../../test/fakeCore';
import { CASHIER, OPEN_REGISTER, OWNER } from '../../test/fixtures';
import { BranchesScreen } from './BranchesScreen';

const SUPERVISOR: ActiveUser = { ...OWNER, id: 3, full_name: 'Sara Supervisora', role: 'supervisor' };

const branch = (b: Partial<BranchSummaryDto> & { id: number; code: string }): BranchSummaryDto => ({
  branch_uuid: `uuid-${b.code}`,
  sync_secret: '',
  created_at: '2024-04-01T12:00:00Z',
  name: `Tienda ${b.code}`,
  city: '',
  address: '',
  is_local: false,
  last_import_at: null,
  today_sales_count: 0,
  today_sales_usd: 0,
  open_registers_count: 0,
  total_units_stock: 0,
  ...b,
});

const LOCAL = branch({
  id: 1,
  code: 'SUC-01',
  name: 'Casa Matriz',
  city: 'Barinas',
  is_local: true,
  today_sales_count: 3,
  today_sales_usd: 45.5,
  open_registers_count: 1,
  total_units_stock: 12,
});
const REMOTE = branch({
  id: 2,
  code: 'SUC-02',
  name: 'Sucursal Centro',
  city: 'Valencia',
  address: 'Av. Bolívar Local 12',
  last_import_at: '2024-05-01T14:30:59Z',
  total_units_stock: 7,
});

const row = (sku: string, stock: number, extra: Partial<BranchInventoryItemDto> = {}): BranchInventoryItemDto => ({
  variant_uuid: `uuid-${sku}`,
  updated_at: '2024-05-01T14:30:59Z',
  product_name: 'Jean Slim',
  category: 'Pantalones',
  sku,
  size: '28',
  color: 'Azul',
  price_list1_usd: 25,
  stock,
  ...extra,
});

const INVENTORY: Record<number, BranchInventoryItemDto[]> = {
  1: [row('JEAN-28', 5), row('GORRA', 7, { product_name: 'Gorra', category: 'Accesorios', size: '', color: '' })],
  2: [row('JEAN-28', 3), row('JEAN-30', 0, { size: '30' })],
};

const sale = (id: number, status: string): SaleSummaryDto => ({
  id,
  ticket_number: `CBX-00${id}`,
  branch_code: 'SUC-02',
  terminal_name: 'Caja Centro',
  customer_name: 'María',
  tariff_applied: 'list1_bcv',
  bcv_rate_applied: 40,
  total_usd: 30,
  total_bs: 1200,
  discount_usd: 0,
  change_given_usd: 0,
  change_given_bs: 0,
  status,
  cashier_name: 'Ana',
  seller_name: null,
  created_at: '2026-03-05T13:00:00Z',
});

const closing = (id: number, branch_code: string): ClosedRegisterAuditDto => ({
  id,
  branch_code,
  terminal_name: `Caja ${id}`,
  opened_at: '2026-03-05T12:00:00Z',
  closed_at: '2026-03-05T22:00:00Z',
  opened_by_name: 'Ana',
  closed_by_name: 'Ana',
  show_audit_numbers: true,
  declared_cash_usd: 95,
  expected_cash_usd: 100,
  declared_cash_bs: 0,
  expected_cash_bs: 0,
  declared_pago_movil_bs: 300,
  expected_pago_movil_bs: 0,
  declared_punto_bs: 200.5,
  expected_punto_bs: 0,
  declared_binance_usd: 10,
  expected_binance_usd: 0,
  declared_cashea_usd: 5,
  expected_cashea_usd: 0,
  close_notes: '',
  layaway_cash_usd: 0,
  layaway_cash_bs: 0,
  layaway_pago_movil_bs: 0,
  layaway_punto_bs: 0,
  layaway_binance_usd: 0,
});

function open(user: ActiveUser, handlers: Record<string, Handler> = {}) {
  const core = installFakeCore({
    list_branches_summary: () => [LOCAL, REMOTE],
    list_all_open_registers: () => [],
    list_closed_registers: () => [],
    get_branch_inventory: (a) => INVENTORY[a.branchId as number] ?? [],
    list_branch_sales: () => [],
    ...handlers,
  });
  const onBranchDataImported = vi.fn();
  render(
    <ToastProvider>
      <BranchesScreen user={user} onBranchDataImported={onBranchDataImported} />
    </ToastProvider>,
  );
  return { core, onBranchDataImported, ui: userEvent.setup() };
}

const card = async (code: string) => (await screen.findByText(code, { selector: '.branch-card span' })).closest('button') as HTMLElement;
const detail = () => screen.getByRole('region', { name: /^SUC-\d+ · / });
const invRow = async (sku: string) =>
  (await within(await screen.findByRole('region', { name: /^SUC-\d+ · / })).findByText(sku)).closest('tr') as HTMLElement;
/** How many times the rows of branch `id` were asked of the core. */
const reloadsOf = (core: { argsOf: (cmd: string) => unknown[] }, id: number) =>
  core.argsOf('get_branch_inventory').filter((a) => (a as { branchId: number }).branchId === id).length;
const toastWith = (text: string) => screen.findByText(text, { selector: '.toast-text' });

describe('BranchesScreen', () => {
  it('lists the branches with their figures and shows the local one first', async () => {
    const { core } = open(OWNER, {
      list_all_open_registers: () => {
        throw 'sin acceso';
      },
    });
    await screen.findByRole('heading', { name: 'Multi-Sucursal e Inventario por Tienda (.cbxsync)' });
    screen.getByText(/^Cada tienda trabaja 100% local con su propio Wi-Fi e inventario independiente/);

    const local = await card('SUC-01');
    expect(local).toHaveTextContent('Esta Tienda');
    expect(local).toHaveTextContent('Casa Matriz');
    expect(local).toHaveTextContent('Barinas');
    for (const text of ['Hoy: 3', 'Total: $45,50', 'Cajas: 1', 'Stock: 12 u.']) expect(within(local).getByText(text)).toBeInTheDocument();
    expect(local).not.toHaveTextContent('Último reporte');
    expect(local).toHaveAttribute('aria-pressed', 'true');

    const remote = await card('SUC-02');
    expect(remote).toHaveTextContent('Sucursal Remota');
    expect(within(remote).getByText('Valencia · Av. Bolívar Local 12')).toBeInTheDocument();
    expect(within(remote).getByText('Último reporte: 01/05/2024 10:30')).toBeInTheDocument();

    // the local branch's details; a failed register list is silent
    await invRow('GORRA');
    expect(core.argsOf('get_branch_inventory')).toEqual([{ branchId: 1 }]);
    expect(core.argsOf('list_branch_sales')).toEqual([{ branchCode: 'SUC-01', limit: 50 }]);
    expect(within(detail()).getByText('Tienda ejecutándose en este dispositivo.')).toBeInTheDocument();
    expect(
      within(detail()).getByText(
        'Stock en vivo de esta tienda. Para registrar entradas o ajustes utilice la pestaña Stock / Inventario.',
      ),
    ).toBeInTheDocument();
    expect(screen.queryByRole('status')).toBeNull();
    // the local stock is text, never a box
    expect(within(await invRow('GORRA')).getByText('7')).toBeInTheDocument();
    expect(within(await invRow('GORRA')).getByText('Única')).toBeInTheDocument();
    expect(within(await invRow('JEAN-28')).getByText('28 · Azul')).toBeInTheDocument();
    expect(within(await invRow('JEAN-28')).getByText('$25,00')).toBeInTheDocument();
    expect(screen.queryByRole('columnheader', { name: 'Acción' })).toBeNull();
    expect(screen.getByRole('columnheader', { name: 'Stock en SUC-01' })).toBeInTheDocument();
  });

  it.each([
    ['owner', true, OWNER],
    ['supervisor', false, SUPERVISOR],
  ] as const)('the %s: owner-only actions shown: %s; the closing, import and remote stock for both', async (_, owner, user) => {
    const { ui } = open(user);
    await ui.click(await card('SUC-02'));
    await invRow('JEAN-30');
    for (const name of ['Nueva Sucursal', 'Enviar Catálogo por Nube']) {
      expect(screen.queryByRole('button', { name }) !== null).toBe(owner);
    }
    for (const name of ['Exportar Alta Inicial (.cbxsync)', 'Enviar Catálogo / Precios (.cbxsync)']) {
      expect(within(detail()).queryByRole('button', { name }) !== null).toBe(owner);
    }
    for (const name of ['Exportar Cierre (.cbxsync)', 'Sincronizar Nube Ahora', 'Importar .cbxsync']) {
      expect(screen.getByRole('button', { name })).toBeEnabled();
    }
    expect(within(await invRow('JEAN-30')).getByRole('spinbutton')).toHaveValue(0);
    expect(within(detail()).getByText('Sucursal remota administrada mediante paquetes cifrados .cbxsync (WhatsApp/Correo).')).toBeInTheDocument();
  });

  it('a cashier who reaches the view edits no stock', async () => {
    const { ui } = open(CASHIER);
    await ui.click(await card('SUC-02'));
    expect(within(await invRow('JEAN-28')).queryByRole('spinbutton')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Nueva Sucursal' })).toBeNull();
  });

  it('creates a branch with trimmed texts and selects it; a blank name sends nothing', async () => {
    const created = branch({ id: 3, code: 'SUC-03', name: 'Sucursal Norte', city: 'Maracay' });
    let list = [LOCAL, REMOTE];
    const { core, ui } = open(OWNER, {
      list_branches_summary: () => list,
      create_branch: () => {
        list = [LOCAL, REMOTE, created];
        return created;
      },
    });
    await ui.click(await screen.findByRole('button', { name: 'Nueva Sucursal' }));
    const form = screen.getByRole('region', { name: 'Registrar Nueva Sucursal (Tienda Secundaria)' });
    const name = within(form).getByPlaceholderText('Ej: Sucursal Centro');
    await ui.type(name, '   ');
    await ui.click(within(form).getByRole('button', { name: 'Crear Sucursal' }));
    expect(core.argsOf('create_branch')).toEqual([]);

    await ui.clear(name);
    await ui.type(name, '  Sucursal Norte ');
    await ui.type(within(form).getByPlaceholderText('Ej: Valencia'), ' Maracay ');
    await ui.type(within(form).getByPlaceholderText('Av. Bolívar Local 12'), '   ');
    await ui.click(within(form).getByRole('button', { name: 'Crear Sucursal' }));

    await toastWith('Sucursal "Sucursal Norte" (SUC-03) creada');
    expect(core.argsOf('create_branch')).toEqual([{ input: { name: 'Sucursal Norte', city: 'Maracay', address: '' } }]);
    expect(screen.queryByRole('region', { name: 'Registrar Nueva Sucursal (Tienda Secundaria)' })).toBeNull();
    await waitFor(() => expect(core.argsOf('get_branch_inventory').at(-1)).toEqual({ branchId: 3 }));
    expect(await card('SUC-03')).toHaveAttribute('aria-pressed', 'true');

    // opened again, the form is empty
    await ui.click(screen.getByRole('button', { name: 'Nueva Sucursal' }));
    expect(screen.getByPlaceholderText('Ej: Sucursal Centro')).toHaveValue('');
  });

  it('a refused branch shows the core message and keeps the form', async () => {
    const { ui } = open(OWNER, {
      create_branch: () => {
        throw 'El nombre de la sucursal es obligatorio.';
      },
    });
    await ui.click(await screen.findByRole('button', { name: 'Nueva Sucursal' }));
    await ui.type(screen.getByPlaceholderText('Ej: Sucursal Centro'), 'X');
    await ui.click(screen.getByRole('button', { name: 'Crear Sucursal' }));
    expect(await toastWith('El nombre de la sucursal es obligatorio.')).toBeInTheDocument();
    expect(screen.getByPlaceholderText('Ej: Sucursal Centro')).toHaveValue('X');
  });

  it.each([
    ['7', 7],
    ['7.9', 7],
    ['12', 12],
  ])('a remote stock box holding %s saves %d and keeps the loaded rows', async (typed, saved) => {
    const { core, ui } = open(SUPERVISOR, { set_branch_stock: () => null });
    await ui.click(await card('SUC-02'));
    const line = await invRow('JEAN-30');
    const save = within(line).getByRole('button', { name: 'Guardar' });
    expect(save).toBeDisabled(); // nothing edited yet
    const box = within(line).getByRole('spinbutton');
    await ui.clear(box);
    await ui.type(box, typed);
    await ui.click(save);
    await toastWith('Stock actualizado en SUC-02');
    expect(core.argsOf('set_branch_stock')).toEqual([{ branchId: 2, variantUuid: 'uuid-JEAN-30', stock: saved }]);
    // The cards are read again; the branch's rows are not (they may be thousands).
    await waitFor(() => expect(core.argsOf('list_branches_summary').length).toBeGreaterThan(1));
    expect(core.argsOf('get_branch_inventory').at(-1)).toEqual({ branchId: 2 });
    expect(reloadsOf(core, 2)).toBe(1);
    expect(await card('SUC-02')).toHaveAttribute('aria-pressed', 'true');
    // The saved number is now the row's stock: nothing left to save there.
    await waitFor(() => expect(save).toBeDisabled());
    expect(box).toHaveValue(saved);
  });

  it('numbers typed in other rows survive a row\'s save, and one button saves every changed row', async () => {
    const { core, ui } = open(OWNER, { set_branch_stock: () => null });
    await ui.click(await card('SUC-02'));
    const jean28 = await invRow('JEAN-28');
    const jean30 = await invRow('JEAN-30');
    const saveAll = () => screen.getByRole('button', { name: /^Guardar cambios \(\d+\)$/ });
    expect(saveAll()).toHaveTextContent('Guardar cambios (0)');
    expect(saveAll()).toBeDisabled();
    for (const [line, typed] of [
      [jean28, '11'],
      [jean30, '12'],
    ] as const) {
      const box = within(line).getByRole('spinbutton');
      await ui.clear(box);
      await ui.type(box, typed);
    }
    expect(saveAll()).toHaveTextContent('Guardar cambios (2)');

    await ui.click(within(jean28).getByRole('button', { name: 'Guardar' }));
    await toastWith('Stock actualizado en SUC-02');
    expect(within(jean30).getByRole('spinbutton')).toHaveValue(12);
    await waitFor(() => expect(saveAll()).toHaveTextContent('Guardar cambios (1)'));

    await ui.clear(within(jean28).getByRole('spinbutton'));
    await ui.type(within(jean28).getByRole('spinbutton'), '4');
    await ui.click(saveAll());
    await toastWith('Stock actualizado en SUC-02: 2 productos');
    expect(core.argsOf('set_branch_stock')).toEqual([
      { branchId: 2, variantUuid: 'uuid-JEAN-28', stock: 11 },
      { branchId: 2, variantUuid: 'uuid-JEAN-28', stock: 4 },
      { branchId: 2, variantUuid: 'uuid-JEAN-30', stock: 12 },
    ]);
    await waitFor(() => expect(saveAll()).toHaveTextContent('Guardar cambios (0)'));
    expect(reloadsOf(core, 2)).toBe(1);
  });

  it('saving every changed row names a row whose box holds no valid stock and saves nothing', async () => {
    const { core, ui } = open(OWNER, { set_branch_stock: () => null });
    await ui.click(await card('SUC-02'));
    const jean28 = await invRow('JEAN-28');
    const jean30 = await invRow('JEAN-30');
    await ui.clear(within(jean28).getByRole('spinbutton'));
    await ui.type(within(jean28).getByRole('spinbutton'), '9');
    await ui.clear(within(jean30).getByRole('spinbutton'));
    await ui.click(screen.getByRole('button', { name: 'Guardar cambios (2)' }));
    expect(await toastWith('El stock debe ser un número entero mayor o igual a 0. (JEAN-30)')).toBeInTheDocument();
    expect(core.argsOf('set_branch_stock')).toEqual([]);
  });

  it('an emptied stock box is refused by the page; a refused stock shows the core text', async () => {
    const { core, ui } = open(OWNER, {
      set_branch_stock: () => {
        throw 'El stock asignado no puede ser negativo.';
      },
    });
    await ui.click(await card('SUC-02'));
    const line = await invRow('JEAN-28');
    const box = within(line).getByRole('spinbutton');
    await ui.clear(box);
    await ui.click(within(line).getByRole('button', { name: 'Guardar' }));
    expect(await toastWith('El stock debe ser un número entero mayor o igual a 0.')).toBeInTheDocument();
    expect(core.argsOf('set_branch_stock')).toEqual([]);

    await ui.type(box, '4');
    await ui.click(within(line).getByRole('button', { name: 'Guardar' }));
    expect(await toastWith('El stock asignado no puede ser negativo.')).toBeInTheDocument();
    expect(box).toHaveValue(4);
  });

  it('the search keeps the rows whose name, SKU or category holds the text', async () => {
    const { ui } = open(OWNER);
    await invRow('GORRA');
    await ui.type(screen.getByPlaceholderText('Buscar producto o SKU...'), ' ACCESORIOS ');
    await waitFor(() => expect(within(detail()).queryByText('JEAN-28')).toBeNull());
    expect(within(detail()).getByText('GORRA')).toBeInTheDocument();
    // the tab counts every row of the branch
    expect(screen.getByRole('tab', { name: 'Inventario (2)' })).toBeInTheDocument();
  });

  it.each([
    ['the header closing', 'Exportar Cierre (.cbxsync)', { kind: 'branch_report', branchId: 1 }],
    ['a remote branch set-up', 'Exportar Alta Inicial (.cbxsync)', { kind: 'branch_init', branchId: 2 }],
    ['a remote branch catalogue', 'Enviar Catálogo / Precios (.cbxsync)', { kind: 'catalog_update', branchId: 2 }],
  ])('%s is exported and its delivery told with the summary', async (_, button, args) => {
    const { core, ui } = open(OWNER, {
      export_branch_package: () => ({
        filename: 'CARBUNEX_Paquete.cbxsync',
        saved_path: '/home/u/Descargas/CARBUNEX_Paquete.cbxsync',
        base64_data: 'QUJD',
        summary: 'Paquete listo.',
      }),
    });
    await ui.click(await card('SUC-02'));
    await invRow('JEAN-30');
    await ui.click(screen.getByRole('button', { name: button }));
    await toastWith('Paquete listo. · Descargado en Descargas: /home/u/Descargas/CARBUNEX_Paquete.cbxsync');
    expect(core.argsOf('export_branch_package')).toEqual([args]);
  });

  it('a failed export shows the core message and frees the buttons', async () => {
    const { ui } = open(OWNER);
    await ui.click(await screen.findByRole('button', { name: 'Exportar Cierre (.cbxsync)' }));
    const toast = await toastWith(NOT_AVAILABLE);
    expect(toast.closest('.toast')).toHaveClass('toast-error');
    expect(screen.getByRole('button', { name: 'Exportar Cierre (.cbxsync)' })).toBeEnabled();
  });

  it('an imported report selects the branch it came from; the same file can be imported twice', async () => {
    const { core, onBranchDataImported, ui } = open(OWNER, {
      import_branch_package_data: () => ({
        kind: 'branch_report',
        branch_code: 'SUC-02',
        branch_name: 'Sucursal Centro',
        sales_imported: 4,
        registers_imported: 1,
        products_updated: 0,
        summary: 'Cierre de SUC-02 importado: 4 ventas.',
      }),
    });
    await invRow('GORRA');
    const input = screen.getByLabelText('Archivo .cbxsync a importar');
    expect(input).toHaveAttribute('accept', '.cbxsync,*/*');
    const file = new File([Uint8Array.from([1, 2, 3])], 'CARBUNEX_Cierre_SUC-02.cbxsync');
    await ui.upload(input, file);
    await toastWith('Cierre de SUC-02 importado: 4 ventas.');
    expect(core.argsOf('import_branch_package_data')).toEqual([{ base64Data: 'AQID' }]);
    await waitFor(() => expect(onBranchDataImported).toHaveBeenCalledTimes(1));
    expect(await card('SUC-02')).toHaveAttribute('aria-pressed', 'true');
    expect(core.argsOf('list_branch_sales').at(-1)).toEqual({ branchCode: 'SUC-02', limit: 50 });

    expect(input).toHaveValue('');
    await ui.upload(input, file);
    await waitFor(() => expect(core.argsOf('import_branch_package_data')).toHaveLength(2));
  });

  it('a refused package shows the core message and selects nothing else', async () => {
    const { onBranchDataImported, ui } = open(OWNER, {
      import_branch_package_data: () => {
        throw 'Archivo inválido: no corresponde a un paquete cifrado .cbxsync de CARBUNEX.';
      },
    });
    await invRow('GORRA');
    await ui.upload(screen.getByLabelText('Archivo .cbxsync a importar'), new File(['x'], 'otro.cbxsync'));
    await toastWith('Archivo inválido: no corresponde a un paquete cifrado .cbxsync de CARBUNEX.');
    expect(onBranchDataImported).not.toHaveBeenCalled();
    expect(await card('SUC-01')).toHaveAttribute('aria-pressed', 'true');
  });

  it('the registers tab lists a branch\'s open registers and closings; a register without a code is SUC-01\'s', async () => {
    const { ui } = open(OWNER, {
      list_all_open_registers: (): ActiveRegisterDto[] => [
        { ...OPEN_REGISTER, branch_code: '', total_sold_usd: 75, total_sold_bs: 3000, sales_count: 3 },
      ],
      list_closed_registers: () => [closing(8, 'SUC-02'), closing(9, 'SUC-01')],
    });
    await invRow('GORRA');
    await ui.click(screen.getByRole('tab', { name: 'Cajas y Cierres (2)' }));
    expect(screen.getByText('Cajas Abiertas en SUC-01 (1)')).toBeInTheDocument();
    const opened = screen.getByRole('table', { name: 'Cajas abiertas en SUC-01' });
    expect(within(opened).getByText('Caja #1')).toBeInTheDocument();
    expect(within(opened).getByText('$75,00')).toBeInTheDocument();
    expect(within(opened).getByText('Bs. 3.000,00')).toBeInTheDocument();
    expect(screen.getByText('Cierres de Caja en SUC-01 (1)')).toBeInTheDocument();
    const closings = screen.getByRole('table', { name: 'Cierres de caja en SUC-01' });
    expect(within(closings).getByText('Caja 9')).toBeInTheDocument();
    expect(within(closings).queryByText('Caja 8')).toBeNull();
    const line = within(closings).getByText('Caja 9').closest('tr') as HTMLElement;
    expect(line).toHaveTextContent('$100,00 / $95,00');
    expect(within(line).getByText('$95,00').tagName).toBe('STRONG');
    expect(within(line).getByText('Bs. 500,50')).toBeInTheDocument();
    expect(within(line).getByText('$15,00')).toBeInTheDocument();

    // the tab stays chosen when another branch is picked
    await ui.click(await card('SUC-02'));
    expect(await screen.findByRole('tab', { name: 'Cajas y Cierres (1)' })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByText('No hay cajas abiertas registradas en SUC-02.')).toBeInTheDocument();
    expect(screen.getByText('Cajas Abiertas en SUC-02 (0)')).toBeInTheDocument();
  });

  it('the sales tab tells completed from voided sales, or that there are none yet', async () => {
    const { ui } = open(OWNER, {
      list_branch_sales: (a) => (a.branchCode === 'SUC-02' ? [sale(2, 'completed'), sale(1, 'voided')] : []),
    });
    await invRow('GORRA');
    await ui.click(screen.getByRole('tab', { name: 'Ventas Recientes (0)' }));
    expect(
      screen.getByText('Sin ventas registradas aún para SUC-01. Importe un cierre .cbxsync para ver movimientos remotos.'),
    ).toBeInTheDocument();
    await ui.click(await card('SUC-02'));
    const table = await screen.findByRole('table', { name: 'Ventas de SUC-02' });
    await within(table).findByText('CBX-002');
    expect(within(within(table).getByText('CBX-002').closest('tr') as HTMLElement).getByText('Completada')).toBeInTheDocument();
    expect(within(within(table).getByText('CBX-001').closest('tr') as HTMLElement).getByText('Anulada')).toBeInTheDocument();
    expect(screen.getByRole('tab', { name: 'Ventas Recientes (2)' })).toHaveAttribute('aria-selected', 'true');
  });

  it('an empty branch shows the empty inventory text', async () => {
    open(OWNER, { list_branches_summary: () => [LOCAL], get_branch_inventory: () => [] });
    expect(await screen.findByText('Sin productos registrados en esta sucursal.')).toBeInTheDocument();
  });

  it('the cloud buttons: a sync reloads and refreshes the shell; the catalogue push counts the branches', async () => {
    const { core, onBranchDataImported, ui } = open(OWNER, {
      sync_cloud_now: () => ({}),
      push_branches_catalog_cloud: () => 2,
    });
    await invRow('GORRA');
    await ui.click(screen.getByRole('button', { name: 'Sincronizar Nube Ahora' }));
    await toastWith('Sucursales sincronizadas desde la Nube');
    expect(onBranchDataImported).toHaveBeenCalledTimes(1);
    expect(core.argsOf('list_branches_summary')).toHaveLength(2);
    await ui.click(screen.getByRole('button', { name: 'Enviar Catálogo por Nube' }));
    await toastWith('Catálogo enviado por Nube a 2 sucursal(es)');
  });

  it.each(['Sincronizar Nube Ahora', 'Enviar Catálogo por Nube'])('a failed "%s" shows the core message', async (button) => {
    const { onBranchDataImported, ui } = open(OWNER);
    await ui.click(await screen.findByRole('button', { name: button }));
    await toastWith(NOT_AVAILABLE);
    expect(onBranchDataImported).not.toHaveBeenCalled();
  });

  it('a failed branch list shows the core message', async () => {
    open(OWNER, {
      list_branches_summary: () => {
        throw 'Permiso denegado: su rol actual no tiene autorización para esta acción.';
      },
    });
    await toastWith('Permiso denegado: su rol actual no tiene autorización para esta acción.');
    expect(screen.queryByRole('button', { name: 'Exportar Cierre (.cbxsync)' })).toBeNull();
  });
});

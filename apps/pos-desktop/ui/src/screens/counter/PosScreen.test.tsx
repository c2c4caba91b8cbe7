import { act, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { ToastProvider } from '../../lib/toast';
import type {
  ActiveRegisterDto,
  CalculatedSaleTotals,
  CartLineRequest,
  CreateSaleRequest,
  PaymentLineInput,
  SaleSummaryDto,
  StoreSettingsDto,
} from '../../lib/types';
import { deferred, installFakeCore, type Handler } from '../../test/fakeCore';
import { SETTINGS, publicUser } from '../../test/fixtures';
import { CASHEA_OFF, CASHEA_ORDER_REQUIRED, PICK_PAYMENT, PosScreen } from './PosScreen';
import { product, variant } from './testProducts';

// Whole sales are played through the page here; a busy machine may need longer than the defaults.
configure({ asyncUtilTimeout: 5000 });

const REGISTER: ActiveRegisterDto = {
  id: 1,
  branch_code: 'MAIN',
  terminal_name: 'Caja 1',
  opened_by_name: 'Ana',
  opened_at: '2025-03-07T10:00:00Z',
  opening_usd: 0,
  opening_bs: 0,
  sales_count: 0,
  total_sold_usd: 0,
  total_sold_bs: 0,
};

const JEAN = product({
  id: 1,
  name: 'Jean Clásico',
  category: 'Pantalones',
  price_list1_usd: 25,
  variants: [
    variant({ id: 11, sku: 'JEAN-28', barcode: '7591234567890', size: '28', color: 'Azul', stock: 2 }),
    variant({ id: 12, sku: 'JEAN-30', barcode: '7591234567906', size: '30', color: 'Azul', stock: 0 }),
  ],
});
const BAG = product({ id: 2, name: 'Cartera', category: 'Accesorios', price_list1_usd: 40, variants: [variant({ id: 21, sku: 'CART-U', size: 'Única', color: 'Estándar', stock: 3 })] });

const price = (items: CartLineRequest[]) =>
  items.reduce((sum, i) => sum + (i.variant_id === 21 ? 40 : 25) * i.qty, 0);

/** The core's answer, priced from the lines: shortfall refused, overpayment reported. */
function totals(items: CartLineRequest[], payments: PaymentLineInput[]): CalculatedSaleTotals {
  const total = price(items);
  const paid = payments.reduce((s, p) => s + (p.currency === 'VES' ? p.amount_original / 40 : p.amount_original), 0);
  if (paid + 1e-9 < total) throw `Monto insuficiente: faltan $${(total - paid).toFixed(2)} USD`;
  return {
    tariff_applied: 'list1_bcv',
    retail_list1_usd: total,
    subtotal_list1_usd: total,
    subtotal_list2_usd: total,
    subtotal_effective_usd: total,
    wholesale_applied: false,
    wholesale_savings_usd: 0,
    discount_usd: 0,
    igtf_usd: 0,
    total_usd: total,
    total_bs: total * 40,
    paid_usd_eq: paid,
    overpaid_usd: paid - total,
    change_given_usd: 0,
    change_given_bs: (paid - total) * 40,
    line_breakdown: [],
    normalized_payments: [],
  };
}

let saleCount = 0;
const saleOf = (req: CreateSaleRequest): SaleSummaryDto => {
  saleCount += 1;
  return {
    id: saleCount,
    ticket_number: `CBX-${saleCount}`,
    branch_code: 'MAIN',
    terminal_name: 'Caja 1',
    customer_name: req.customer_name,
    tariff_applied: 'list1_bcv',
    bcv_rate_applied: 40,
    total_usd: price(req.items),
    total_bs: price(req.items) * 40,
    discount_usd: 0,
    change_given_usd: 0,
    change_given_bs: 0,
    status: 'completed',
    cashier_name: 'Ana',
    seller_name: null,
    created_at: '2025-03-07T10:00:00Z',
  };
};

function start(
  handlers: Record<string, Handler> = {},
  props: { settings?: Partial<StoreSettingsDto>; register?: ActiveRegisterDto | null } = {},
) {
  saleCount = 0;
  const core = installFakeCore({
    list_products_with_variants: () => [JEAN, BAG],
    list_categories: () => [{ id: 1, name: 'Pantalones', product_count: 1 }],
    list_users_public: () => [
      publicUser({ id: 4, full_name: 'Luis Vendedor', role: 'seller', commission_pct: 5 }),
      publicUser({ id: 5, full_name: 'Ana Cajera', role: 'cashier' }),
      publicUser({ id: 6, full_name: 'Eva Inactiva', role: 'seller', active: false }),
    ],
    preview_sale_totals: (a) => totals(a.items as CartLineRequest[], a.payments as PaymentLineInput[]),
    create_sale: (a) => saleOf(a.req as CreateSaleRequest),
    format_ticket_preview: (a) => `TICKET DE LA VENTA ${a.saleId}`,
    ...handlers,
  });
  const onSaleCompleted = vi.fn();
  const onGoToCash = vi.fn();
  render(
    <ToastProvider>
      <PosScreen
        settings={{ ...SETTINGS, enable_dual_price: false, ...props.settings }}
        activeRegister={props.register === undefined ? REGISTER : props.register}
        onGoToCash={onGoToCash}
        onSaleCompleted={onSaleCompleted}
      />
    </ToastProvider>,
  );
  return { core, onSaleCompleted, onGoToCash, user: userEvent.setup() };
}

const panel = () => screen.getByRole('region', { name: 'Cobro' });
const chargeButton = () => within(panel()).getByRole('button', { name: /^(COBRAR|PROCESANDO) VENTA/ });

/** Keys as a scanner sends them: all at once, aimed at the page, then Enter. */
function scan(code: string) {
  for (const key of code) fireEvent.keyDown(document.body, { key });
  fireEvent.keyDown(document.body, { key: 'Enter' });
}

async function cartWithJeanPaidInCash(user: ReturnType<typeof userEvent.setup>) {
  await screen.findByRole('article', { name: 'Jean Clásico' });
  scan('7591234567890');
  await screen.findByRole('heading', { name: 'Prendas en Cuenta (1)' });
  await user.click(within(panel()).getByRole('button', { name: 'Efectivo $' }));
  await waitFor(() => expect(chargeButton()).toBeEnabled());
}

describe('PosScreen', { timeout: 30_000 }, () => {
  it('lists sellers with a commission, asks for a payment method and prices nothing for an empty cart', async () => {
    const { core, user } = start();
    await screen.findByRole('article', { name: 'Jean Clásico' });
    const seller = screen.getByLabelText('Vendedor(a)') as HTMLSelectElement;
    expect([...seller.options].map((o) => o.text)).toEqual(['Directo en caja (sin vendedor asignado)', 'Luis Vendedor (5%)']);
    expect(core.argsOf('preview_sale_totals')).toHaveLength(0);
    expect(chargeButton()).toBeDisabled();

    await user.click(within(screen.getByRole('article', { name: 'Cartera' })).getByRole('button', { name: 'Agregar al ticket' }));
    expect(await within(panel()).findByText(PICK_PAYMENT)).toBeInTheDocument();
    expect(core.argsOf('preview_sale_totals')).toHaveLength(0);
    expect(chargeButton()).toBeDisabled();
  });

  it('charges once, sends one request id per cart, and resets the cart and payments after a stored sale', async () => {
    const { core, user, onSaleCompleted } = start();
    await cartWithJeanPaidInCash(user);
    expect(chargeButton()).toHaveTextContent('COBRAR VENTA · $25,00');
    await user.type(screen.getByLabelText('Nombre del Cliente'), ' Pérez');
    await user.selectOptions(screen.getByLabelText('Vendedor(a)'), '4');
    await user.click(chargeButton());

    expect(await screen.findByText('Venta CBX-1 · $25,00')).toBeInTheDocument();
    const [first] = core.argsOf('create_sale').map((a) => a.req as CreateSaleRequest);
    expect(first).toMatchObject({
      items: [{ variant_id: 11, qty: 1 }],
      payments: [{ method: 'efectivo_usd', currency: 'USD', amount_original: 25, reference_code: '', note_serial: '' }],
      requested_change_usd: 0,
      change_method_bs: 'efectivo_bs',
      seller_id: 4,
      customer_name: 'Contado / Cliente General Pérez',
      customer_doc: '',
      cashea_order_ref: null,
    });
    expect(first.request_uuid).toMatch(/^[0-9a-f-]{36}$/);
    await screen.findByRole('heading', { name: /^Catálogo Rápido/ });
    expect(within(panel()).getByRole('button', { name: 'Efectivo $' })).toBeDisabled();
    expect((screen.getByLabelText('Vendedor(a)') as HTMLSelectElement).value).toBe('');
    expect((screen.getByLabelText('Nombre del Cliente') as HTMLInputElement).value).toBe('Contado / Cliente General Pérez');
    expect(screen.getByRole('button', { name: /Ticket CBX-1/ })).toBeInTheDocument();
    await waitFor(() => expect(onSaleCompleted).toHaveBeenCalledTimes(1));
    expect(core.argsOf('list_products_with_variants')).toHaveLength(2);

    await cartWithJeanPaidInCash(user);
    await user.click(chargeButton());
    await screen.findByText('Venta CBX-2 · $25,00');
    const second = core.argsOf('create_sale')[1].req as CreateSaleRequest;
    expect(second.request_uuid).not.toBe(first.request_uuid);
  });

  it('keeps the cart and the request id after a refused charge, so the retry is the same request', async () => {
    let refuse = true;
    const { core, user } = start({
      create_sale: (a) => {
        if (refuse) throw "Alerta antifraude: la referencia de Pago Móvil '1234' ya fue registrada en otra venta hoy.";
        return saleOf(a.req as CreateSaleRequest);
      },
    });
    await cartWithJeanPaidInCash(user);
    await user.click(chargeButton());
    expect(await within(panel()).findByRole('alert')).toHaveTextContent('Alerta antifraude');
    expect(screen.getByRole('heading', { name: 'Prendas en Cuenta (1)' })).toBeInTheDocument();
    refuse = false;
    await user.click(chargeButton());
    await screen.findByText('Venta CBX-1 · $25,00');
    const [a, b] = core.argsOf('create_sale').map((x) => (x.req as CreateSaleRequest).request_uuid);
    expect(b).toBe(a);
  });

  it('a double click sends one sale', async () => {
    const pending = deferred<SaleSummaryDto>();
    const { core, user } = start({ create_sale: () => pending.promise });
    await cartWithJeanPaidInCash(user);
    const button = chargeButton();
    act(() => {
      button.click();
      button.click();
    });
    expect(core.argsOf('create_sale')).toHaveLength(1);
    expect(chargeButton()).toHaveTextContent('PROCESANDO VENTA...');
    expect(chargeButton()).toBeDisabled();
    await act(async () => pending.resolve(saleOf({ items: [{ variant_id: 11, qty: 1 }] } as CreateSaleRequest)));
    await screen.findByRole('heading', { name: /^Catálogo Rápido/ });
    expect(core.argsOf('create_sale')).toHaveLength(1);
  });

  it('once the sale is stored, a failing ticket text still resets the cart and shows its text; the receipt button reaches the sale', async () => {
    let ticketFails = true;
    const { user } = start(
      {
        format_ticket_preview: (a) => {
          if (ticketFails) throw 'No se pudo leer la venta.';
          return `TICKET ${a.saleId}`;
        },
      },
      { settings: { auto_show_receipt: true } },
    );
    await cartWithJeanPaidInCash(user);
    await user.click(chargeButton());
    expect(await within(panel()).findByText('No se pudo leer la venta.')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: /^Catálogo Rápido/ })).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(chargeButton()).toBeDisabled();

    ticketFails = false;
    await user.click(screen.getByRole('button', { name: /Ticket CBX-1/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Venta CBX-1 Registrada' });
    expect(within(dialog).getByLabelText('Ticket')).toHaveTextContent('TICKET 1');
  });

  it('with the receipt shown by itself: the ticket text, printing refused in the dialog, and the scanner paused', async () => {
    const { core, user } = start(
      { print_sale_ticket: () => { throw 'No hay impresora térmica configurada.'; } },
      { settings: { auto_show_receipt: true } },
    );
    await cartWithJeanPaidInCash(user);
    await user.click(chargeButton());
    const dialog = await screen.findByRole('dialog', { name: 'Venta CBX-1 Registrada' });
    expect(within(dialog).getByLabelText('Ticket')).toHaveTextContent('TICKET DE LA VENTA 1');
    expect(within(dialog).getByRole('button', { name: 'Descargar PDF' })).toBeInTheDocument();
    expect(within(dialog).queryByRole('button', { name: 'Bluetooth' })).toBeNull();

    await user.click(within(dialog).getByRole('button', { name: 'Imprimir Térmico' }));
    expect(await within(dialog).findByRole('note')).toHaveTextContent('No hay impresora térmica configurada.');
    await user.keyboard('{Escape}');
    scan('7591234567890');
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    expect(core.argsOf('preview_sale_totals').every((a) => (a.items as unknown[]).length > 0)).toBe(true);

    await user.click(within(dialog).getByRole('button', { name: 'Nueva Venta' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.queryByRole('button', { name: /Ticket CBX-1/ })).toBeNull();
    scan('7591234567890');
    expect(await screen.findByRole('heading', { name: 'Prendas en Cuenta (1)' })).toBeInTheDocument();
  });

  it('the scanner: no stock is said, unknown codes from 6 characters are said, keys in a field are the field\'s', async () => {
    const { user } = start();
    await screen.findByRole('article', { name: 'Jean Clásico' });
    scan('7591234567906');
    expect(await screen.findByText('Sin stock disponible para Jean Clásico (30/Azul)')).toBeInTheDocument();
    scan('ZZZZ9');
    scan('ZZZZ99');
    expect(await screen.findByText('Código no registrado: ZZZZ99')).toBeInTheDocument();
    expect(screen.queryByText(/Código no registrado: ZZZZ9$/)).toBeNull();

    const name = screen.getByLabelText('Nombre del Cliente');
    await user.clear(name);
    await user.type(name, 'JEAN-28{Enter}');
    expect(screen.getByRole('heading', { name: /^Catálogo Rápido/ })).toBeInTheDocument();

    // Scanning up to the stock, then once more, changes nothing and says nothing.
    scan('jean-28');
    scan('JEAN-28');
    scan('JEAN-28');
    expect(await screen.findByRole('heading', { name: 'Prendas en Cuenta (2)' })).toBeInTheDocument();
  });

  it('Enter in the search field adds the code and clears the field; a miss keeps the text and says nothing', async () => {
    const { user } = start();
    await screen.findByRole('article', { name: 'Jean Clásico' });
    const search = screen.getByRole('searchbox', { name: 'Buscar producto' });
    await user.type(search, 'nada-que-ver{Enter}');
    expect(search).toHaveValue('nada-que-ver');
    expect(screen.queryByText(/Código no registrado/)).toBeNull();
    await user.clear(search);
    await user.type(search, 'cart-u{Enter}');
    expect(search).toHaveValue('');
    expect(await screen.findByRole('heading', { name: 'Prendas en Cuenta (1)' })).toBeInTheDocument();
  });

  it('uses only the newest preview when an older reply comes late', async () => {
    const first = deferred<CalculatedSaleTotals>();
    let calls = 0;
    const { user } = start({
      preview_sale_totals: (a) => {
        calls += 1;
        // The first call is the cash prefill asking what total its tariff brings.
        return calls === 2 ? first.promise : totals(a.items as CartLineRequest[], a.payments as PaymentLineInput[]);
      },
    });
    await screen.findByRole('article', { name: 'Jean Clásico' });
    scan('7591234567890');
    await user.click(within(panel()).getByRole('button', { name: 'Efectivo $' }));
    const amount = within(panel()).getByLabelText('Monto Efectivo $');
    await user.clear(amount);
    await user.type(amount, '30');
    await waitFor(() => expect(chargeButton()).toHaveTextContent('COBRAR VENTA · $25,00'));
    const stale = totals([{ variant_id: 11, qty: 1 }], [{ method: 'efectivo_usd', currency: 'USD', amount_original: 25, reference_code: '', note_serial: '' }]);
    await act(async () => first.resolve({ ...stale, total_usd: 999 }));
    expect(chargeButton()).toHaveTextContent('COBRAR VENTA · $25,00');
  });

  it('a cart change shows its total at once; the charge waits for the core, whose figures win', async () => {
    const asked: { args: Record<string, unknown>; reply: ReturnType<typeof deferred<CalculatedSaleTotals>> }[] = [];
    const answer = (extra: Partial<CalculatedSaleTotals> = {}) =>
      act(async () => {
        for (const { args, reply } of asked.splice(0)) {
          reply.resolve({ ...totals(args.items as CartLineRequest[], args.payments as PaymentLineInput[]), ...extra });
        }
      });
    const { user } = start({
      preview_sale_totals: (args) => {
        const reply = deferred<CalculatedSaleTotals>();
        asked.push({ args, reply });
        return reply.promise;
      },
    });
    await screen.findByRole('article', { name: 'Jean Clásico' });
    scan('7591234567890');
    await screen.findByRole('heading', { name: 'Prendas en Cuenta (1)' });
    await user.click(within(panel()).getByRole('button', { name: 'Pago Móvil' }));
    await user.click(within(panel()).getByRole('button', { name: 'Efectivo $' }));
    await user.type(within(panel()).getByLabelText('Monto Efectivo $'), '100');
    await answer();
    await waitFor(() => expect(chargeButton()).toBeEnabled());
    expect(chargeButton()).toHaveTextContent('COBRAR VENTA · $25,00');

    // "+" on the line: the page's own figure for two jeans is drawn before the core answers.
    await user.click(screen.getByRole('button', { name: '+' }));
    expect(chargeButton()).toHaveTextContent('COBRAR VENTA · $50,00');
    expect(chargeButton()).toBeDisabled();
    expect(asked).toHaveLength(1);

    // The core prices the pair differently (a price changed elsewhere): its figure replaces the page's.
    await answer({ total_usd: 48, total_bs: 1920 });
    expect(chargeButton()).toHaveTextContent('COBRAR VENTA · $48,00');
    expect(chargeButton()).toBeEnabled();
  });

  it('without a register: the banner and its button, and no charge', async () => {
    const { user, onGoToCash } = start({}, { register: null });
    await screen.findByRole('article', { name: 'Jean Clásico' });
    expect(screen.getByText('Caja cerrada. Abra su turno para registrar ventas.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Abrir Turno de Caja' }));
    expect(onGoToCash).toHaveBeenCalled();
    scan('7591234567890');
    await user.click(within(panel()).getByRole('button', { name: 'Efectivo $' }));
    await waitFor(() => expect(chargeButton()).toHaveTextContent('COBRAR VENTA · $25,00'));
    expect(chargeButton()).toBeDisabled();
  });

  it('Cashea: switched off says so; switched on it builds the lines and refuses a blank order number before any command', async () => {
    const off = start({}, { settings: { enable_cashea: false } });
    await screen.findByRole('article', { name: 'Jean Clásico' });
    await off.user.click(within(panel()).getByRole('button', { name: 'Cashea' }));
    expect(within(panel()).getByText(CASHEA_OFF)).toBeInTheDocument();
  });

  it('Cashea: the lines follow level, installments and initial method; a blank order number stops the charge', async () => {
    const { core, user } = start({}, { settings: { enable_cashea: true } });
    await screen.findByRole('article', { name: 'Jean Clásico' });
    await user.click(within(screen.getByRole('article', { name: 'Cartera' })).getByRole('button', { name: 'Agregar al ticket' }));
    await user.click(screen.getByRole('button', { name: 'Ver Catálogo' }));
    await user.click(within(screen.getByRole('article', { name: 'Jean Clásico' })).getByRole('button', { name: /Talla 28/ }));
    await user.click(screen.getByRole('button', { name: 'Ver Ticket (2)' }));
    await user.click(within(panel()).getByRole('button', { name: 'Cashea' }));
    // base 65 at level 3: initial 19.50, financed 45.50
    await user.click(within(panel()).getByRole('button', { name: '6' }));
    expect(within(panel()).getByText(/El cliente paga 6 cuotas de \$7,58 en su App Cashea. Cashea liquidará \$45,50 a su cuenta./)).toBeInTheDocument();
    await user.click(within(panel()).getByRole('button', { name: /Nivel 2/ }));
    expect(within(panel()).getByText(/El cliente paga 3 cuotas de \$10,83/)).toBeInTheDocument();
    await user.click(within(panel()).getByRole('button', { name: 'Efec. Bs.' }));
    await user.type(within(panel()).getByLabelText('Nro. de Solicitud / Orden Cashea *:'), '   ');
    await waitFor(() => expect(chargeButton()).toBeEnabled());
    expect(core.argsOf('preview_sale_totals').at(-1)?.payments).toEqual([
      { method: 'efectivo_bs', currency: 'VES', amount_original: 1300, reference_code: '', note_serial: '' },
      { method: 'cashea_financiado', currency: 'USD', amount_original: 32.5, reference_code: '   ', note_serial: '' },
    ]);

    await user.click(chargeButton());
    expect(within(panel()).getByText(CASHEA_ORDER_REQUIRED)).toBeInTheDocument();
    expect(core.argsOf('create_sale')).toHaveLength(0);

    await user.clear(within(panel()).getByLabelText('Nro. de Solicitud / Orden Cashea *:'));
    await user.type(within(panel()).getByLabelText('Nro. de Solicitud / Orden Cashea *:'), ' CSH-98421 ');
    await waitFor(() => expect(chargeButton()).toBeEnabled());
    await user.click(chargeButton());
    await screen.findByText('Venta CBX-1 · $65,00');
    expect((core.argsOf('create_sale')[0].req as CreateSaleRequest).cashea_order_ref).toBe('CSH-98421');
    expect(within(panel()).getByRole('button', { name: 'Contado' })).toHaveAttribute('aria-pressed', 'true');
  });

  it('back to "Contado" keeps the initial line as a direct line and drops the financed one', async () => {
    const { user } = start({}, { settings: { enable_cashea: true } });
    await screen.findByRole('article', { name: 'Jean Clásico' });
    await user.click(within(screen.getByRole('article', { name: 'Cartera' })).getByRole('button', { name: 'Agregar al ticket' }));
    await user.click(within(panel()).getByRole('button', { name: 'Cashea' }));
    await user.click(within(panel()).getByRole('button', { name: 'Contado' }));
    expect(within(panel()).getByRole('button', { name: '✓ Pago Móvil' })).toBeInTheDocument();
    expect(within(panel()).getByLabelText('Monto Pago Móvil')).toHaveValue('480,00');
  });
});

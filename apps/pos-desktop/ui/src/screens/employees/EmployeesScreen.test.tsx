import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { firstOfMonthLocalDate, todayLocalDate } from '../../lib/format';
import { ToastProvider } from '../../lib/toast';
import type { CommissionSummaryDto, PublicUserSummary, SaveUserInput } from '../../lib/types';
import { deferred, installFakeCore } from '../../test/fakeCore';
import { CASHIER, OWNER, publicUser } from '../../test/fixtures';
import { EmployeesScreen } from './EmployeesScreen';

// A small staff kept by the fake core as the real one would: save_user adds
// or replaces, and the report lists active users who earn a commission.
function staffCore(initial: PublicUserSummary[], sales: Record<number, [number, number]> = {}) {
  const users = [...initial];
  const core = installFakeCore({
    list_users_public: () => users.map((u) => ({ ...u })),
    save_user: (args) => {
      const input = args.input as SaveUserInput;
      if (!input.full_name.trim()) throw 'El nombre del empleado es obligatorio.';
      if (input.id === null) {
        const id = users.length + 1;
        users.push(publicUser({ id, full_name: input.full_name, role: input.role, commission_pct: input.commission_pct, active: true }));
        return id;
      }
      const found = users.find((u) => u.id === input.id)!;
      Object.assign(found, { active: input.active, commission_pct: input.commission_pct });
      return input.id;
    },
    get_commissions_report: (): CommissionSummaryDto[] =>
      users
        .filter((u) => u.active && (u.role === 'seller' || u.commission_pct > 0))
        .map((u) => {
          const [count, sold] = sales[u.id] ?? [0, 0];
          return {
            seller_id: u.id,
            seller_name: u.full_name,
            commission_pct: u.commission_pct,
            sales_count: count,
            total_sold_usd: sold,
            commission_earned_usd: Math.round(sold * u.commission_pct) / 100,
          };
        }),
  });
  return core;
}

const OWNER_ROW = publicUser({ id: 1, full_name: 'Dueño / Administrador', role: 'owner' });

function renderScreen(user = OWNER) {
  return render(
    <ToastProvider>
      <EmployeesScreen user={user} />
    </ToastProvider>,
  );
}

describe('EmployeesScreen', () => {
  it('shows anyone but an owner or supervisor one line and asks nothing', () => {
    const core = staffCore([OWNER_ROW]);
    renderScreen(CASHIER);
    expect(screen.getByText('Solo el Dueño o Supervisor puede gestionar empleados y comisiones.')).toBeInTheDocument();
    expect(core.calls).toEqual([]);
  });

  it('adds a seller without a PIN and a cashier with one, keeping role and commission between saves', async () => {
    const user = userEvent.setup();
    const core = staffCore([OWNER_ROW]);
    renderScreen();
    await screen.findByText('Dueño / Administrador');
    const form = screen.getByRole('region', { name: 'Agregar Empleado / Vendedora' });
    expect(within(form).queryByPlaceholderText('PIN de acceso (mín. 4 dígitos)')).toBeNull();
    expect(within(form).getByLabelText('% Comisión por venta')).toHaveValue('3');

    await user.type(within(form).getByPlaceholderText('Nombre completo'), 'Luisa Piso');
    await user.click(within(form).getByRole('button', { name: 'Guardar Empleado' }));
    await screen.findByText('Empleado registrado');
    expect(core.argsOf('save_user')[0].input).toEqual({
      id: null,
      full_name: 'Luisa Piso',
      role: 'seller',
      pin: null,
      commission_pct: 3,
      active: true,
    });
    // The name empties once the save's reply has come back through the form, a moment after the notice.
    await waitFor(() => expect(within(form).getByPlaceholderText('Nombre completo')).toHaveValue(''));

    await user.selectOptions(within(form).getByLabelText('Rol'), 'cashier');
    await user.type(within(form).getByPlaceholderText('Nombre completo'), 'Carlos Caja');
    await user.click(within(form).getByRole('button', { name: 'Guardar Empleado' }));
    expect(core.argsOf('save_user')).toHaveLength(1); // the form holds it back without a PIN
    await user.type(within(form).getByPlaceholderText('PIN de acceso (mín. 4 dígitos)'), '4455');
    const commission = within(form).getByLabelText('% Comisión por venta');
    await user.clear(commission);
    await user.type(commission, '2,5');
    await user.click(within(form).getByRole('button', { name: 'Guardar Empleado' }));
    await waitFor(() => expect(core.argsOf('save_user')).toHaveLength(2));
    expect(core.argsOf('save_user')[1].input).toMatchObject({ role: 'cashier', pin: '4455', commission_pct: 2.5 });
    expect(within(form).getByLabelText('Rol')).toHaveValue('cashier');
    expect(commission).toHaveValue('2,5');

    const team = screen.getByRole('list', { name: 'Equipo Registrado' });
    await within(team).findByText('Carlos Caja');
    expect(within(team).getByText('Rol: CASHIER · Comisión: 2,5%')).toBeInTheDocument();
    expect(within(team).queryByRole('button', { name: /Dueño/ })).toBeNull();
  });

  it('shows the core\'s refusal above the form and keeps what was typed', async () => {
    const user = userEvent.setup();
    staffCore([OWNER_ROW]);
    renderScreen();
    const form = screen.getByRole('region', { name: 'Agregar Empleado / Vendedora' });
    await user.type(within(form).getByPlaceholderText('Nombre completo'), '   ');
    await user.click(within(form).getByRole('button', { name: 'Guardar Empleado' }));
    expect(await within(form).findByRole('alert')).toHaveTextContent('El nombre del empleado es obligatorio.');
    expect(within(form).getByPlaceholderText('Nombre completo')).toHaveValue('   ');
  });

  it('reports commissions with the period\'s totals and drops a seller switched off', async () => {
    const user = userEvent.setup();
    const core = staffCore(
      [
        OWNER_ROW,
        publicUser({ id: 2, full_name: 'Ana Piso', role: 'seller', commission_pct: 3 }),
        publicUser({ id: 3, full_name: 'Bea Piso', role: 'seller', commission_pct: 3 }),
      ],
      { 2: [3, 120], 3: [5, 80] },
    );
    renderScreen();
    const table = await screen.findByRole('table', { name: 'Comisiones del período' });
    expect(within(table).getAllByRole('columnheader').map((h) => h.textContent)).toEqual([
      'Vendedora',
      'Ventas',
      'Total Vendido',
      '% Comisión',
      'Comisión a Pagar',
    ]);
    expect(within(table).getAllByRole('row')[1]).toHaveTextContent('Ana Piso3$120,003%$3,60');
    expect(within(table).getAllByRole('row').at(-1)).toHaveTextContent('Total del período8$200,00—$6,00');
    expect(core.argsOf('get_commissions_report')[0]).toEqual({ dateFrom: todayLocalDate(), dateTo: todayLocalDate() });
    expect(screen.getByRole('button', { name: 'Hoy' })).toHaveAttribute('aria-pressed', 'true');

    await user.click(screen.getByRole('button', { name: 'Este mes' }));
    await waitFor(() =>
      expect(core.argsOf('get_commissions_report').at(-1)).toEqual({ dateFrom: firstOfMonthLocalDate(), dateTo: todayLocalDate() }),
    );

    await user.click(screen.getByRole('button', { name: 'Bea Piso: Activo' }));
    await screen.findByRole('button', { name: 'Bea Piso: Inactivo' });
    expect(core.argsOf('save_user').at(-1)?.input).toEqual({
      id: 3,
      full_name: 'Bea Piso',
      role: 'seller',
      pin: null,
      commission_pct: 3,
      active: false,
    });
    await waitFor(() => expect(within(table).queryByText('Bea Piso')).toBeNull());
    expect(within(table).getAllByRole('row').at(-1)).toHaveTextContent('Total del período3$120,00—$3,60');

    await user.click(screen.getByRole('button', { name: 'Ana Piso: Activo' }));
    expect(await screen.findByText('No hay vendedoras activas con comisión configurada en este equipo.')).toBeInTheDocument();
  });

  it('switches an account once however often it is clicked; a refusal goes to the red box and keeps the team', async () => {
    const user = userEvent.setup();
    const reply = deferred<number>();
    const core = staffCore([OWNER_ROW, publicUser({ id: 2, full_name: 'Ana Piso', role: 'seller', commission_pct: 3 })]);
    core.handlers.save_user = () => reply.promise;
    renderScreen();
    const toggle = await screen.findByRole('button', { name: 'Ana Piso: Activo' });
    await user.click(toggle);
    expect(toggle).toBeDisabled();
    await user.dblClick(toggle);
    reply.reject('No se puede desactivar al último vendedor.');
    const form = screen.getByRole('region', { name: 'Agregar Empleado / Vendedora' });
    expect(await within(form).findByRole('alert')).toHaveTextContent('No se puede desactivar al último vendedor.');
    expect(core.argsOf('save_user')).toHaveLength(1);
    expect(screen.getByRole('button', { name: 'Ana Piso: Activo' })).toBeEnabled();
    expect(core.argsOf('list_users_public')).toHaveLength(1);
  });
});

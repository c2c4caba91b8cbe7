// The navigations as each kind of user sees them, read from the one screen
// registry: labels, order and who gets what must stay as the shop knows them.
import { describe, expect, it } from 'vitest';
import {
  audienceOf,
  bottomEntries,
  quickMenuEntries,
  sidebarApartEntries,
  sidebarEntries,
  viewAfterLogin,
  type ViewId,
} from './navigation';
import { SCREENS } from './screenRegistry';

const labels = (entries: { label: string }[]) => entries.map((e) => e.label);

describe('navigation from the screen registry', () => {
  it('has one entry per view, each with a title and a screen', () => {
    const views = SCREENS.map((s) => s.view);
    expect(new Set(views).size).toBe(views.length);
    expect(views).toHaveLength(9);
    for (const s of SCREENS) {
      expect(s.title).not.toBe('');
      expect(s.render).toBeTypeOf('function');
    }
  });

  it.each([
    ['privileged', ['POS', 'Inventario', 'Ventas', 'Sucursales', 'Cashea', 'Caja', 'Gastos', 'Personal'], ['Config']],
    ['cashier', ['POS', 'Cashea', 'Caja', 'Gastos'], []],
  ] as const)('the %s sidebar', (audience, main, apart) => {
    expect(labels(sidebarEntries(audience))).toEqual(main);
    expect(labels(sidebarApartEntries(audience))).toEqual(apart);
  });

  it.each([
    ['privileged', ['Vender', 'Stock', 'Ventas', 'Tiendas', 'Caja']],
    ['cashier', ['Vender', 'Cashea', 'Gastos', 'Caja']],
  ] as const)('the %s bottom bar', (audience, expected) => {
    expect(labels(bottomEntries(audience))).toEqual(expected);
  });

  it('the quick menus, with the inventory subtabs', () => {
    expect(quickMenuEntries('privileged')).toEqual([
      { view: 'pos', label: 'Punto de Venta (Caja)' },
      { view: 'inventory', label: 'Inventario y Catálogo', subtab: 'catalog' },
      { view: 'inventory', label: 'Ingreso / Compra de Mercancía', subtab: 'restock' },
      { view: 'sales', label: 'Calendario y Ventas (Mes / Año)' },
      { view: 'branches', label: 'Sucursales (Nube / .cbxsync)' },
      { view: 'cash', label: 'Caja y Cierres' },
      { view: 'expenses', label: 'Gastos y Egresos del Negocio' },
      { view: 'cashea', label: 'Cuentas por Cobrar Cashea' },
      { view: 'employees', label: 'Equipo y Comisiones' },
      { view: 'settings', label: 'Configuración, Tasa BCV y Nube' },
    ]);
    expect(quickMenuEntries('cashier')).toEqual([
      { view: 'pos', label: 'Punto de Venta (Caja)' },
      { view: 'cash', label: 'Mi Caja y Cierre' },
      { view: 'expenses', label: 'Gastos y Egresos' },
      { view: 'cashea', label: 'Cuentas por Cobrar Cashea' },
    ]);
  });

  it('owners and supervisors are privileged; cashiers and anything else are not', () => {
    expect(['owner', 'supervisor', 'cashier', 'seller', null].map(audienceOf)).toEqual([
      'privileged',
      'privileged',
      'cashier',
      'cashier',
      'cashier',
    ]);
  });

  it("a cashier keeps only the till's views after a login; owners keep any", () => {
    const all = SCREENS.map((s) => s.view);
    const kept = all.filter((v: ViewId) => viewAfterLogin('cashier', v) === v);
    expect(kept).toEqual(['pos', 'cashea', 'cash']);
    expect(all.filter((v) => viewAfterLogin('cashier', v) !== v).every((v) => viewAfterLogin('cashier', v) === 'pos')).toBe(true);
    expect(all.map((v) => viewAfterLogin('owner', v))).toEqual(all);
  });
});

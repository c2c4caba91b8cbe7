// What the inventory screen's component tests start from: a small
// catalogue, the fake core answering the screen's load, and the screen
// rendered inside the toast provider.

import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { expect, vi } from 'vitest';
import { ToastProvider } from '../../lib/toast';
import type {
  CategoryDto,
  KardexEntryDto,
  LayawayDto,
  MerchandiseEntryHistoryDto,
  ProductWithVariantsDto,
  SaleSummaryDto,
} from '../../lib/types';
import { installFakeCore, type Handler } from '../../test/fakeCore';
import { product, variant } from '../counter/testProducts';
import { InventoryScreen, type InventoryScreenProps } from './InventoryScreen';

export const JEAN = product({
  id: 7,
  name: 'Jean Clásico',
  category: 'Pantalones',
  brand: 'Carbu',
  cost_usd: 10,
  price_list1_usd: 25,
  variants: [
    variant({ id: 71, sku: 'JEAN-28', barcode: '7591234567890', size: '28', color: 'Azul', stock: 4, min_stock: 2 }),
    variant({ id: 72, sku: 'JEAN-30', barcode: null, size: '30', color: 'Azul', stock: 1, min_stock: 2 }),
  ],
});

export const BAG = product({
  id: 3,
  name: 'Cartera',
  category: 'Accesorios',
  brand: '',
  cost_usd: 0,
  price_list1_usd: 40,
  price_list2_usd: 35,
  variants: [variant({ id: 31, sku: 'SKU-0003', barcode: '7590000000011', size: 'Única', color: 'Estándar', stock: 800 })],
});

export const CATEGORIES: CategoryDto[] = [
  { id: 1, name: 'Accesorios', product_count: 1 },
  { id: 2, name: 'Pantalones', product_count: 2 },
];

export const EMPTY_HISTORY: MerchandiseEntryHistoryDto = {
  date_from: null,
  date_to: null,
  total_batches: 0,
  total_units: 0,
  total_lines: 0,
  batches: [],
};

export const sale = (id: number, total: number): SaleSummaryDto => ({
  id,
  ticket_number: `CBX-${id}`,
  branch_code: 'MAIN',
  terminal_name: 'Caja 1',
  customer_name: 'Cliente General',
  tariff_applied: 'list1_bcv',
  bcv_rate_applied: 40,
  total_usd: total,
  total_bs: total * 40,
  discount_usd: 0,
  change_given_usd: 0,
  change_given_bs: 0,
  status: 'completed',
  cashier_name: 'Ana',
  seller_name: null,
  created_at: '2025-03-07T14:00:00Z',
});

export const layaway = (l: Partial<LayawayDto> & { id: number }): LayawayDto => ({
  customer_name: 'María',
  customer_phone: '',
  variant_id: 71,
  product_label: 'Jean Clásico (28/Azul)',
  qty: 1,
  total_usd: 25,
  paid_usd: 10,
  remaining_usd: 15,
  status: 'active',
  created_at: '2025-03-07T14:00:00Z',
  ...l,
});

export const kardexRow = (k: Partial<KardexEntryDto> & { id: number }): KardexEntryDto => ({
  product_name: 'Jean Clásico',
  sku: 'JEAN-28',
  size: '28',
  color: 'Azul',
  movement_type: 'purchase',
  qty_delta: 1,
  note: '',
  user_name: 'Dueño',
  created_at: '2025-03-07T14:00:00Z',
  ...k,
});

export interface StartOptions {
  products?: ProductWithVariantsDto[];
  props?: Partial<InventoryScreenProps>;
}

export function startInventory(handlers: Record<string, Handler> = {}, options: StartOptions = {}) {
  const products = options.products ?? [JEAN, BAG];
  const core = installFakeCore({
    list_products_with_variants: () => products,
    list_categories: () => CATEGORIES,
    get_kardex: () => [],
    list_recent_sales: () => [sale(1, 25)],
    get_merchandise_entries: () => EMPTY_HISTORY,
    list_layaways: () => [],
    get_next_sku: () => 'SKU-0008',
    ...handlers,
  });
  const onSubtabChanged = vi.fn();
  const props: InventoryScreenProps = { bcvRate: 40, enableDualPrice: false, onSubtabChanged, ...options.props };
  const view = render(
    <ToastProvider>
      <InventoryScreen {...props} />
    </ToastProvider>,
  );
  return { core, onSubtabChanged, view, user: userEvent.setup() };
}

export const tab = (name: string) => screen.getByRole('tab', { name });
export const dialog = () => screen.getByRole('dialog');
export const inDialog = () => within(dialog());

/** Resolves once the screen has asked for its lists `n` times (a reload ends with the layaways). */
export async function reloads(core: ReturnType<typeof startInventory>['core'], n: number): Promise<void> {
  await waitFor(() => expect(core.argsOf('list_layaways').length).toBeGreaterThanOrEqual(n));
}

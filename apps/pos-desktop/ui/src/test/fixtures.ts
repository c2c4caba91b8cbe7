// Small records the component tests start from.
import type { ActiveUser, CloudSyncStatusDto, PublicUserSummary, StoreSettingsDto } from '../lib/types';

export const OWNER: ActiveUser = {
  id: 1,
  full_name: 'Dueño / Administrador',
  role: 'owner',
  must_change_pin: false,
  commission_pct: 0,
};

export const CASHIER: ActiveUser = { id: 7, full_name: 'Ana Cajera', role: 'cashier', must_change_pin: false, commission_pct: 0 };

export const SETTINGS: StoreSettingsDto = {
  store_name: 'Boutique Prueba',
  rif: 'J-123',
  phone: '0414',
  address: 'Centro',
  bcv_rate: 40,
  bcv_updated_at: '',
  enable_cashea: false,
  enable_binance: false,
  enable_dual_price: true,
  dual_price_rule: 'all_foreign',
  binance_rate_factor: 1.05,
  enable_igtf: false,
  igtf_percent: 3,
  cashea_default_mdr_pct: 8,
  printer_name: '',
  paper_width_mm: 80,
  auto_show_receipt: false,
  updated_at: '',
};

export const CLOUD_OFF: CloudSyncStatusDto = {
  enabled: false,
  cloud_url: '',
  store_code: '',
  device_id: 'dev',
  terminal_name: '',
  last_pulled_seq: 0,
  pending_outbox_count: 0,
  last_sync_at: '',
  last_error: null,
  branch_hub_enabled: false,
  branch_hub_url: '',
  branch_hub_code: '',
  branch_last_sync_at: '',
};

export const publicUser = (u: Partial<PublicUserSummary> & { id: number }): PublicUserSummary => ({
  full_name: `Usuario ${u.id}`,
  role: 'cashier',
  commission_pct: 0,
  active: true,
  must_change_pin: false,
  ...u,
});

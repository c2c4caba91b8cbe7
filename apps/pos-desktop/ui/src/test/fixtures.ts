// Small records the component tests start from.
import type {
  ActiveRegisterDto,
  ActiveUser,
  CloudSyncStatusDto,
  NetworkStatusDto,
  PublicUserSummary,
  StoreSettingsDto,
} from '../lib/types';

export const OWNER: ActiveUser = {
  id: 1,
  full_name: 'Dueño / Administrador',
  role: 'owner',
  must_change_pin: false,
  commission_pct: 0,
};

export const CASHIER: ActiveUser = { id: 7, full_name: 'Ana Cajera', role: 'cashier', must_change_pin: false, commission_pct: 0 };

/** Register 4 of SUC-01, opened by the cashier, with no sales yet. */
export const OPEN_REGISTER: ActiveRegisterDto = {
  id: 4,
  branch_code: 'SUC-01',
  terminal_name: 'Caja #1',
  opened_by_name: 'Ana Cajera',
  opened_at: '2026-03-05T12:00:00Z',
  opening_usd: 20,
  opening_bs: 500,
  sales_count: 0,
  total_sold_usd: 0,
  total_sold_bs: 0,
};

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
  set_aside_count: 0,
  set_aside_uuids: [],
};

export const NETWORK_STANDALONE: NetworkStatusDto = {
  config: {
    mode: 'standalone',
    terminal_name: 'Caja #1',
    listen_port: 17890,
    server_host: '',
    server_port: 17890,
    pairing_key: '4821',
    auto_start_server: true,
    host_wifi_hub: false,
    wifi_sync_port: 8787,
    local_printer_name: null,
    local_paper_width_mm: null,
  },
  detected_lan_ips: ['192.168.1.23'],
  local_server_running: false,
  autostart_installed: false,
  connected_health: null,
};

export const publicUser = (u: Partial<PublicUserSummary> & { id: number }): PublicUserSummary => ({
  full_name: `Usuario ${u.id}`,
  role: 'cashier',
  commission_pct: 0,
  active: true,
  must_change_pin: false,
  ...u,
});

// The settings the page uses when the core cannot give them at start, so
// that the header and the screens still have every field to show.

import type { StoreSettingsDto } from '../lib/types';

export const FALLBACK_SETTINGS: Readonly<StoreSettingsDto> = {
  store_name: 'Mi Tienda CARBUNEX',
  rif: '',
  phone: '',
  address: '',
  bcv_rate: 45,
  bcv_updated_at: '',
  enable_cashea: false,
  enable_binance: false,
  enable_dual_price: false,
  dual_price_rule: 'all_foreign',
  binance_rate_factor: 1,
  enable_igtf: false,
  igtf_percent: 3,
  cashea_default_mdr_pct: 8,
  printer_name: '',
  paper_width_mm: 80,
  auto_show_receipt: false,
  updated_at: '',
};

// Written by `make page-types` from the core's record declarations and
// its command table. Do not edit: change the declaration in the core.

import type { UserRole, WholesaleMode, CurrencyCode, PaymentMethod, NetworkMode } from './types';

export interface ActiveUser {
  id: number;
  full_name: string;
  role: UserRole;
  must_change_pin: boolean;
  commission_pct: number;
}

export interface PublicUserSummary {
  id: number;
  full_name: string;
  role: string;
  commission_pct: number;
  active: boolean;
  must_change_pin: boolean;
}

export interface SaveUserInput {
  id: number | null;
  full_name: string;
  role: string;
  pin: string | null;
  commission_pct: number;
  active: boolean;
}

export interface StoreSettingsDto {
  store_name: string;
  rif: string;
  phone: string;
  address: string;
  bcv_rate: number;
  bcv_updated_at: string;
  enable_cashea: boolean;
  enable_binance: boolean;
  enable_dual_price: boolean;
  dual_price_rule: string;
  binance_rate_factor: number;
  enable_igtf: boolean;
  igtf_percent: number;
  cashea_default_mdr_pct: number;
  printer_name: string;
  paper_width_mm: number;
  auto_show_receipt: boolean;
  updated_at: string;
}

export interface ProductVariantDto {
  id: number | null;
  sku: string;
  barcode: string | null;
  size: string;
  color: string;
  stock: number;
  min_stock: number;
  loaded_stock?: number | null;
}

export interface ProductWithVariantsDto {
  id: number | null;
  name: string;
  category: string;
  brand: string;
  cost_usd: number;
  price_list1_usd: number;
  price_list2_usd: number | null;
  wholesale_mode: WholesaleMode | string;
  wholesale_min_qty: number | null;
  wholesale_price1_usd: number | null;
  wholesale_price2_usd: number | null;
  active: boolean;
  variants: ProductVariantDto[];
}

export interface MerchandiseEntryItemInput {
  variant_id: number;
  qty_added: number;
  new_cost_usd: number | null;
}

export interface RecordMerchandiseEntryRequest {
  supplier_note: string;
  items: MerchandiseEntryItemInput[];
}

export interface MerchandiseBatchItemDto {
  movement_id: number;
  product_name: string;
  sku: string;
  size: string;
  color: string;
  qty_added: number;
  current_stock: number;
}

export interface MerchandiseBatchDto {
  batch_key: string;
  local_date: string;
  local_time: string;
  created_at: string;
  note: string;
  user_name: string;
  total_units: number;
  items_count: number;
  items: MerchandiseBatchItemDto[];
}

export interface MerchandiseEntryHistoryDto {
  date_from: string | null;
  date_to: string | null;
  total_batches: number;
  total_units: number;
  total_lines: number;
  batches: MerchandiseBatchDto[];
}

export interface KardexEntryDto {
  id: number;
  product_name: string;
  sku: string;
  size: string;
  color: string;
  movement_type: string;
  qty_delta: number;
  note: string;
  user_name: string;
  created_at: string;
}

export interface CategoryDto {
  id: number;
  name: string;
  product_count: number;
}

export interface BulkImportProductRow {
  name: string;
  sku: string | null;
  barcode: string | null;
  category: string | null;
  brand: string | null;
  cost_usd: number | null;
  price_list1_usd: number;
  price_list2_usd: number | null;
  size: string | null;
  color: string | null;
  stock: number | null;
  min_stock: number | null;
}

export interface BulkImportResultDto {
  created_products: number;
  updated_products: number;
  created_variants: number;
  updated_variants: number;
  skipped_rows: number;
  errors: string[];
  updated_names?: string[] | null;
}

export interface BulkImportMatchDto {
  row: number;
  product_id: number;
  product_name: string;
  variant_sku: string;
  by: 'sku' | 'barcode';
}

export interface CreateExpenseInput {
  category: string;
  description: string;
  currency: CurrencyCode;
  amount: number;
  payment_method: string;
  deduct_from_register: boolean;
  expense_date: string | null;
  notes: string;
}

export interface ExpenseItemDto {
  id: number;
  branch_code: string;
  cash_register_id: number | null;
  category: string;
  description: string;
  currency: string;
  amount_original: number;
  amount_usd: number;
  amount_bs: number;
  bcv_rate_used: number;
  payment_method: string;
  deduct_from_register: boolean;
  expense_date: string;
  user_name: string;
  notes: string;
  created_at: string;
}

export interface ExpenseCategoryTotalDto {
  category: string;
  count: number;
  total_usd: number;
  total_bs: number;
}

export interface ExpensesReportDto {
  date_from: string;
  date_to: string;
  total_expenses_usd: number;
  total_expenses_bs: number;
  count: number;
  period_sales_usd: number;
  period_cogs_usd: number;
  period_gross_profit_usd: number;
  period_net_profit_usd: number;
  by_category: ExpenseCategoryTotalDto[];
  items: ExpenseItemDto[];
}

export interface CartLineRequest {
  variant_id: number;
  qty: number;
}

export interface PaymentLineInput {
  method: PaymentMethod | string;
  currency: CurrencyCode | string;
  amount_original: number;
  reference_code: string;
  note_serial: string;
}

export interface LinePriceBreakdown {
  variant_id: number;
  unit_price_usd: number;
  line_total_usd: number;
}

export interface CalculatedSaleTotals {
  tariff_applied: string;
  retail_list1_usd: number;
  subtotal_list1_usd: number;
  subtotal_list2_usd: number;
  subtotal_effective_usd: number;
  wholesale_applied: boolean;
  wholesale_savings_usd: number;
  discount_usd: number;
  igtf_usd: number;
  total_usd: number;
  total_bs: number;
  paid_usd_eq: number;
  overpaid_usd: number;
  change_given_usd: number;
  change_given_bs: number;
  line_breakdown: LinePriceBreakdown[];
  normalized_payments: [PaymentLineInput, number][];
}

export interface CreateSaleRequest {
  items: CartLineRequest[];
  payments: PaymentLineInput[];
  requested_change_usd: number;
  change_method_bs: 'efectivo_bs' | 'pago_movil' | string;
  seller_id: number | null;
  customer_name: string;
  customer_doc: string;
  cashea_order_ref: string | null;
  request_uuid: string | null;
}

export interface SaleSummaryDto {
  id: number;
  ticket_number: string;
  branch_code: string;
  terminal_name: string;
  customer_name: string;
  tariff_applied: string;
  bcv_rate_applied: number;
  total_usd: number;
  total_bs: number;
  discount_usd: number;
  change_given_usd: number;
  change_given_bs: number;
  status: string;
  cashier_name: string;
  seller_name: string | null;
  created_at: string;
}

export interface ProcessExchangeRequest {
  original_sale_id: number;
  returned_variant_id: number;
  new_variant_id: number;
  qty: number;
  note: string;
}

export interface CasheaReceivableDto {
  id: number;
  sale_id: number;
  ticket_number: string;
  order_ref: string;
  financed_usd: number;
  mdr_percent: number;
  expected_net_usd: number;
  status: string;
  settled_at: string | null;
  settlement_note: string;
  created_at: string;
}

export interface LayawayDto {
  id: number;
  customer_name: string;
  customer_phone: string;
  variant_id: number;
  product_label: string;
  qty: number;
  total_usd: number;
  paid_usd: number;
  remaining_usd: number;
  status: string;
  created_at: string;
}

export interface CreateLayawayRequest {
  customer_name: string;
  customer_phone: string;
  variant_id: number;
  qty: number;
  initial_method: string;
  initial_currency: string;
  initial_amount_original: number;
  reference_code: string;
}

export interface AddLayawayPaymentRequest {
  layaway_id: number;
  method: string;
  currency: string;
  amount_original: number;
  reference_code: string;
}

export interface SalesAnalyticsQuery {
  year: number;
  month: number;
  date_from: string;
  date_to: string;
  branch_filter: string | null;
  terminal_filter: string | null;
}

export interface SalesCalendarDayDto {
  date: string;
  day: number;
  sales_count: number;
  gross_total_usd: number;
  paid_usd: number;
  paid_bs: number;
  paid_bs_usd_eq: number;
}

export interface SalesPeriodSummaryDto {
  sales_count: number;
  gross_total_usd: number;
  gross_total_bs: number;
  paid_usd: number;
  paid_bs: number;
  paid_bs_usd_eq: number;
  cash_usd: number;
  binance_usd: number;
  cashea_usd: number;
  cash_bs: number;
  pago_movil_bs: number;
  punto_bs: number;
  cash_bs_usd_eq: number;
  pago_movil_usd_eq: number;
  punto_usd_eq: number;
}

export interface SaleAnalyticsRowDto {
  id: number;
  ticket_number: string;
  local_date: string;
  local_time: string;
  branch_code: string;
  terminal_name: string;
  cashier_name: string;
  customer_name: string;
  total_usd: number;
  total_bs: number;
  paid_usd: number;
  paid_bs: number;
  paid_bs_usd_eq: number;
  payment_methods: string;
  status: string;
}

export interface SalesAnalyticsReportDto {
  year: number;
  month: number;
  date_from: string;
  date_to: string;
  available_branches: string[];
  available_terminals: string[];
  calendar_days: SalesCalendarDayDto[];
  month_summary: SalesPeriodSummaryDto;
  year_summary: SalesPeriodSummaryDto;
  range_summary: SalesPeriodSummaryDto;
  range_sales: SaleAnalyticsRowDto[];
}

export interface ActiveRegisterDto {
  id: number;
  branch_code: string;
  terminal_name: string;
  opened_by_name: string;
  opened_at: string;
  opening_usd: number;
  opening_bs: number;
  sales_count: number;
  total_sold_usd: number;
  total_sold_bs: number;
}

export interface BlindCloseInput {
  declared_cash_usd: number;
  declared_cash_bs: number;
  declared_pago_movil_bs: number;
  declared_punto_bs: number;
  declared_binance_usd: number;
  declared_cashea_usd: number;
  close_notes: string;
}

export interface ClosedRegisterAuditDto {
  id: number;
  branch_code: string;
  terminal_name: string;
  opened_at: string;
  closed_at: string;
  opened_by_name: string;
  closed_by_name: string;
  show_audit_numbers: boolean;
  declared_cash_usd: number;
  expected_cash_usd: number;
  declared_cash_bs: number;
  expected_cash_bs: number;
  declared_pago_movil_bs: number;
  expected_pago_movil_bs: number;
  declared_punto_bs: number;
  expected_punto_bs: number;
  declared_binance_usd: number;
  expected_binance_usd: number;
  declared_cashea_usd: number;
  expected_cashea_usd: number;
  close_notes: string;
  layaway_cash_usd: number;
  layaway_cash_bs: number;
  layaway_pago_movil_bs: number;
  layaway_punto_bs: number;
  layaway_binance_usd: number;
}

export interface CommissionSummaryDto {
  seller_id: number;
  seller_name: string;
  commission_pct: number;
  sales_count: number;
  total_sold_usd: number;
  commission_earned_usd: number;
}

export interface DashboardSummaryDto {
  today_sales_count: number;
  today_sales_usd: number;
  today_sales_bs: number;
  low_stock_variants: number;
  pending_cashea_usd: number;
  active_layaways_count: number;
}

export interface PdfExportDataDto {
  filename: string;
  saved_path: string;
  base64_pdf: string;
  esc_pos_text: string;
}

export interface PrinterInfoDto {
  name: string;
  is_default: boolean;
}

export interface LabelPrintRequestItem {
  variant_id: number;
  qty: number;
}

export interface LabelPrintRequest {
  items: LabelPrintRequestItem[];
  format: 'thermal_raw' | 'thermal_pdf' | 'carta' | string;
  include_price: boolean;
  include_store_name: boolean;
}

export interface LocalNetworkConfig {
  mode: NetworkMode;
  terminal_name: string;
  listen_port: number;
  server_host: string;
  server_port: number;
  pairing_key: string;
  auto_start_server: boolean;
  host_wifi_hub: boolean;
  wifi_sync_port: number;
  local_printer_name: string | null;
  local_paper_width_mm: number | null;
}

export interface ServerHealthDto {
  ok: boolean;
  store_name: string;
  open_registers_count: number;
  port: number;
}

export interface NetworkStatusDto {
  config: LocalNetworkConfig;
  detected_lan_ips: string[];
  local_server_running: boolean;
  autostart_installed: boolean;
  connected_health: ServerHealthDto | null;
}

export interface JoinCloudStoreInput {
  cloud_url: string;
  store_code: string;
  sync_token: string;
  terminal_name: string;
}

export interface ConnectBranchCloudInput {
  cloud_url: string;
  hub_store_code: string;
  hub_sync_token: string;
}

export interface JoinWifiClientInput {
  host_ip: string;
  port: number;
  store_code: string;
  sync_token: string;
  terminal_name: string;
}

export interface CloudSyncStatusDto {
  enabled: boolean;
  cloud_url: string;
  store_code: string;
  device_id: string;
  terminal_name: string;
  last_pulled_seq: number;
  pending_outbox_count: number;
  last_sync_at: string | null;
  last_error: string | null;
  branch_hub_enabled: boolean;
  branch_hub_url: string;
  branch_hub_code: string;
  branch_last_sync_at: string | null;
  set_aside_count: number;
  set_aside_uuids: string[];
}

export interface ProvisionResultDto {
  status: CloudSyncStatusDto;
  store_code: string;
  sync_token: string;
}

export interface WifiHubSetupResultDto {
  status: CloudSyncStatusDto;
  detected_lan_ips: string[];
  wifi_port: number;
  store_code: string;
  sync_token: string;
}

export interface CreateBranchInput {
  name: string;
  city: string;
  address: string;
}

export interface BranchSummaryDto {
  id: number;
  branch_uuid: string;
  code: string;
  name: string;
  city: string;
  address: string;
  is_local: boolean;
  sync_secret: string;
  last_import_at: string | null;
  created_at: string;
  today_sales_count: number;
  today_sales_usd: number;
  open_registers_count: number;
  total_units_stock: number;
}

export interface BranchInventoryItemDto {
  variant_uuid: string;
  product_name: string;
  category: string;
  sku: string;
  size: string;
  color: string;
  price_list1_usd: number;
  stock: number;
  updated_at: string;
}

export interface ExportPackageDto {
  filename: string;
  saved_path: string;
  base64_data: string;
  summary: string;
}

export interface ImportPackageResultDto {
  kind: string;
  branch_code: string;
  branch_name: string;
  sales_imported: number;
  registers_imported: number;
  products_updated: number;
  summary: string;
}

export interface BackupExportDataDto {
  filename: string;
  saved_path: string;
  base64_data: string;
}

// Every command the core answers.
export type CommandName =
  | 'add_layaway_payment'
  | 'adjust_variant_stock'
  | 'assign_missing_barcodes'
  | 'bulk_import_products'
  | 'change_my_pin'
  | 'configure_client_connection_on_login'
  | 'connect_branch_cloud'
  | 'control_local_server'
  | 'create_branch'
  | 'create_category'
  | 'create_expense'
  | 'create_layaway'
  | 'create_sale'
  | 'delete_category'
  | 'delete_expense'
  | 'disable_cloud_sync'
  | 'disconnect_branch_cloud'
  | 'enable_wifi_hub_principal'
  | 'export_barcode_labels_escpos_b64'
  | 'export_barcode_labels_pdf_data'
  | 'export_branch_package'
  | 'export_cash_audit_pdf'
  | 'export_cash_audit_pdf_data'
  | 'export_encrypted_backup'
  | 'export_encrypted_backup_data'
  | 'export_sale_ticket_pdf'
  | 'export_sale_ticket_pdf_data'
  | 'export_sales_analytics_pdf_data'
  | 'export_test_pdf'
  | 'export_test_pdf_data'
  | 'fetch_bcv_rate_online'
  | 'format_ticket_preview'
  | 'generate_next_ean13'
  | 'get_active_register'
  | 'get_branch_inventory'
  | 'get_cloud_status'
  | 'get_commissions_report'
  | 'get_current_user'
  | 'get_dashboard_summary'
  | 'get_kardex'
  | 'get_merchandise_entries'
  | 'get_network_status'
  | 'get_next_sku'
  | 'get_sales_analytics'
  | 'get_store_settings'
  | 'import_branch_package_data'
  | 'import_migration_backup'
  | 'join_cloud_store'
  | 'join_wifi_hub_client'
  | 'list_all_open_registers'
  | 'list_branch_sales'
  | 'list_branches_summary'
  | 'list_cashea_receivables'
  | 'list_categories'
  | 'list_closed_registers'
  | 'list_expenses'
  | 'list_layaways'
  | 'list_products_with_variants'
  | 'list_recent_sales'
  | 'list_users_public'
  | 'list_windows_printers'
  | 'login_with_pin'
  | 'logout_user'
  | 'match_bulk_import_rows'
  | 'open_register'
  | 'preview_sale_totals'
  | 'print_barcode_labels_thermal'
  | 'print_sale_ticket'
  | 'print_test_ticket'
  | 'process_size_exchange'
  | 'provision_cloud_store'
  | 'push_branches_catalog_cloud'
  | 'record_merchandise_entry'
  | 'save_network_config'
  | 'save_product_with_variants'
  | 'save_user'
  | 'set_bcv_rate_manual'
  | 'set_branch_stock'
  | 'settle_cashea_receivable'
  | 'submit_blind_close'
  | 'sync_cloud_now'
  | 'test_cloud_connection'
  | 'test_lan_connection'
  | 'update_store_settings'
  | 'void_sale';

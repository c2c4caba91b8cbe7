// Written by `make page-types` from the core's command table. Do not edit:
// change the command's declaration in the core.

import { invokeCommand } from './bridge';
import type {
  ActiveRegisterDto,
  ActiveUser,
  AddLayawayPaymentRequest,
  BackupExportDataDto,
  BlindCloseInput,
  BranchInventoryItemDto,
  BranchSummaryDto,
  BulkImportMatchDto,
  BulkImportProductRow,
  BulkImportResultDto,
  CalculatedSaleTotals,
  CartLineRequest,
  CasheaReceivableDto,
  CategoryDto,
  ClosedRegisterAuditDto,
  CloudSyncStatusDto,
  CommissionSummaryDto,
  ConnectBranchCloudInput,
  CreateBranchInput,
  CreateExpenseInput,
  CreateLayawayRequest,
  CreateSaleRequest,
  DashboardSummaryDto,
  ExpenseItemDto,
  ExpensesReportDto,
  ExportPackageDto,
  ImportPackageResultDto,
  JoinCloudStoreInput,
  JoinWifiClientInput,
  KardexEntryDto,
  LabelPrintRequest,
  LayawayDto,
  LocalNetworkConfig,
  MerchandiseEntryHistoryDto,
  NetworkStatusDto,
  PaymentLineInput,
  PdfExportDataDto,
  PrinterInfoDto,
  ProcessExchangeRequest,
  ProductWithVariantsDto,
  ProvisionResultDto,
  PublicUserSummary,
  RecordMerchandiseEntryRequest,
  SaleSummaryDto,
  SalesAnalyticsQuery,
  SalesAnalyticsReportDto,
  SaveUserInput,
  ServerHealthDto,
  StoreSettingsDto,
  WifiHubSetupResultDto,
} from './types';

// Every command: the arguments as the page sends them (camelCase keys)
// and the result it answers with.
export interface CommandSignatures {
  add_layaway_payment: {
    args: { req: AddLayawayPaymentRequest };
    reply: null;
  };
  adjust_variant_stock: {
    args: { variantId: number; qtyDelta: number; movementType: string; note: string };
    reply: number;
  };
  assign_missing_barcodes: {
    args: Record<string, never>;
    reply: number;
  };
  bulk_import_products: {
    args: { items: BulkImportProductRow[]; duplicateMode: string; autoBarcode: boolean };
    reply: BulkImportResultDto;
  };
  change_my_pin: {
    args: { currentPin: string; newPin: string };
    reply: ActiveUser;
  };
  configure_client_connection_on_login: {
    args: { serverHost: string; serverPort: number; terminalName: string; pairingKey: string; revertToStandalone: boolean };
    reply: NetworkStatusDto;
  };
  connect_branch_cloud: {
    args: { input: ConnectBranchCloudInput };
    reply: CloudSyncStatusDto;
  };
  control_local_server: {
    args: { action: string };
    reply: NetworkStatusDto;
  };
  create_branch: {
    args: { input: CreateBranchInput };
    reply: BranchSummaryDto;
  };
  create_category: {
    args: { name: string };
    reply: CategoryDto;
  };
  create_expense: {
    args: { input: CreateExpenseInput };
    reply: ExpenseItemDto;
  };
  create_layaway: {
    args: { req: CreateLayawayRequest };
    reply: number;
  };
  create_sale: {
    args: { req: CreateSaleRequest };
    reply: SaleSummaryDto;
  };
  delete_category: {
    args: { id: number };
    reply: null;
  };
  delete_expense: {
    args: { expenseId: number };
    reply: null;
  };
  disable_cloud_sync: {
    args: Record<string, never>;
    reply: CloudSyncStatusDto;
  };
  disconnect_branch_cloud: {
    args: Record<string, never>;
    reply: CloudSyncStatusDto;
  };
  enable_wifi_hub_principal: {
    args: { terminalName: string; autoStart: boolean };
    reply: WifiHubSetupResultDto;
  };
  export_barcode_labels_escpos_b64: {
    args: { req: LabelPrintRequest };
    reply: string;
  };
  export_barcode_labels_pdf_data: {
    args: { req: LabelPrintRequest };
    reply: PdfExportDataDto;
  };
  export_branch_package: {
    args: { kind: string; branchId?: number | null };
    reply: ExportPackageDto;
  };
  export_cash_audit_pdf: {
    args: { registerId: number };
    reply: string;
  };
  export_cash_audit_pdf_data: {
    args: { registerId: number };
    reply: PdfExportDataDto;
  };
  export_encrypted_backup: {
    args: { destinationPath?: string | null };
    reply: string;
  };
  export_encrypted_backup_data: {
    args: { destinationPath?: string | null };
    reply: BackupExportDataDto;
  };
  export_sale_ticket_pdf: {
    args: { saleId: number };
    reply: string;
  };
  export_sale_ticket_pdf_data: {
    args: { saleId: number };
    reply: PdfExportDataDto;
  };
  export_sales_analytics_pdf_data: {
    args: { query: SalesAnalyticsQuery };
    reply: PdfExportDataDto;
  };
  export_test_pdf: {
    args: Record<string, never>;
    reply: string;
  };
  export_test_pdf_data: {
    args: Record<string, never>;
    reply: PdfExportDataDto;
  };
  fetch_bcv_rate_online: {
    args: Record<string, never>;
    reply: number;
  };
  format_ticket_preview: {
    args: { saleId: number };
    reply: string;
  };
  generate_next_ean13: {
    args: { excludeCodes?: string[] | null };
    reply: string;
  };
  get_active_register: {
    args: Record<string, never>;
    reply: ActiveRegisterDto | null;
  };
  get_branch_inventory: {
    args: { branchId: number };
    reply: BranchInventoryItemDto[];
  };
  get_cloud_status: {
    args: Record<string, never>;
    reply: CloudSyncStatusDto;
  };
  get_commissions_report: {
    args: { dateFrom: string; dateTo: string };
    reply: CommissionSummaryDto[];
  };
  get_current_user: {
    args: Record<string, never>;
    reply: ActiveUser | null;
  };
  get_dashboard_summary: {
    args: Record<string, never>;
    reply: DashboardSummaryDto;
  };
  get_kardex: {
    args: { limit?: number | null };
    reply: KardexEntryDto[];
  };
  get_merchandise_entries: {
    args: { dateFrom?: string | null; dateTo?: string | null };
    reply: MerchandiseEntryHistoryDto;
  };
  get_network_status: {
    args: Record<string, never>;
    reply: NetworkStatusDto;
  };
  get_next_sku: {
    args: Record<string, never>;
    reply: string;
  };
  get_sales_analytics: {
    args: { query: SalesAnalyticsQuery };
    reply: SalesAnalyticsReportDto;
  };
  get_store_settings: {
    args: Record<string, never>;
    reply: StoreSettingsDto;
  };
  import_branch_package_data: {
    args: { base64Data: string };
    reply: ImportPackageResultDto;
  };
  import_migration_backup: {
    args: { sourcePath: string };
    reply: string;
  };
  join_cloud_store: {
    args: { input: JoinCloudStoreInput };
    reply: CloudSyncStatusDto;
  };
  join_wifi_hub_client: {
    args: { input: JoinWifiClientInput };
    reply: CloudSyncStatusDto;
  };
  list_all_open_registers: {
    args: Record<string, never>;
    reply: ActiveRegisterDto[];
  };
  list_branch_sales: {
    args: { branchCode: string; limit?: number | null };
    reply: SaleSummaryDto[];
  };
  list_branches_summary: {
    args: Record<string, never>;
    reply: BranchSummaryDto[];
  };
  list_cashea_receivables: {
    args: Record<string, never>;
    reply: CasheaReceivableDto[];
  };
  list_categories: {
    args: Record<string, never>;
    reply: CategoryDto[];
  };
  list_closed_registers: {
    args: Record<string, never>;
    reply: ClosedRegisterAuditDto[];
  };
  list_expenses: {
    args: { dateFrom?: string | null; dateTo?: string | null; category?: string | null };
    reply: ExpensesReportDto;
  };
  list_layaways: {
    args: Record<string, never>;
    reply: LayawayDto[];
  };
  list_products_with_variants: {
    args: Record<string, never>;
    reply: ProductWithVariantsDto[];
  };
  list_recent_sales: {
    args: { limit?: number | null };
    reply: SaleSummaryDto[];
  };
  list_users_public: {
    args: Record<string, never>;
    reply: PublicUserSummary[];
  };
  list_windows_printers: {
    args: Record<string, never>;
    reply: PrinterInfoDto[];
  };
  login_with_pin: {
    args: { userId: number; pin: string };
    reply: ActiveUser;
  };
  logout_user: {
    args: Record<string, never>;
    reply: null;
  };
  match_bulk_import_rows: {
    args: { items: BulkImportProductRow[] };
    reply: BulkImportMatchDto[];
  };
  open_register: {
    args: { openingUsd: number; openingBs: number };
    reply: ActiveRegisterDto;
  };
  preview_sale_totals: {
    args: { items: CartLineRequest[]; payments: PaymentLineInput[]; requestedChangeUsd: number };
    reply: CalculatedSaleTotals;
  };
  print_barcode_labels_thermal: {
    args: { req: LabelPrintRequest };
    reply: string;
  };
  print_sale_ticket: {
    args: { saleId: number };
    reply: string;
  };
  print_test_ticket: {
    args: { printerName: string };
    reply: string;
  };
  process_size_exchange: {
    args: { req: ProcessExchangeRequest };
    reply: number;
  };
  provision_cloud_store: {
    args: { cloudUrl: string; terminalName: string; provisionKey?: string | null };
    reply: ProvisionResultDto;
  };
  push_branches_catalog_cloud: {
    args: Record<string, never>;
    reply: number;
  };
  record_merchandise_entry: {
    args: { req: RecordMerchandiseEntryRequest };
    reply: number;
  };
  save_network_config: {
    args: { input: LocalNetworkConfig };
    reply: NetworkStatusDto;
  };
  save_product_with_variants: {
    args: { input: ProductWithVariantsDto; autoBarcode?: boolean | null };
    reply: number;
  };
  save_user: {
    args: { input: SaveUserInput };
    reply: number;
  };
  set_bcv_rate_manual: {
    args: { rate: number };
    reply: number;
  };
  set_branch_stock: {
    args: { branchId: number; variantUuid: string; stock: number };
    reply: null;
  };
  settle_cashea_receivable: {
    args: { id: number; settlementNote: string };
    reply: null;
  };
  submit_blind_close: {
    args: { input: BlindCloseInput };
    reply: ClosedRegisterAuditDto;
  };
  sync_cloud_now: {
    args: Record<string, never>;
    reply: CloudSyncStatusDto;
  };
  test_cloud_connection: {
    args: { cloudUrl: string };
    reply: string;
  };
  test_lan_connection: {
    args: { host: string; port: number; pairingKey: string };
    reply: ServerHealthDto;
  };
  update_store_settings: {
    args: { input: StoreSettingsDto };
    reply: StoreSettingsDto;
  };
  void_sale: {
    args: { saleId: number; reason: string };
    reply: null;
  };
}

export type DeclaredCommand = keyof CommandSignatures;
export type DeclaredArgs<N extends DeclaredCommand> = CommandSignatures[N]['args'];
export type DeclaredReply<N extends DeclaredCommand> = CommandSignatures[N]['reply'];

// The argument keys of each command, in declared order.
export const COMMAND_ARG_KEYS: { readonly [N in DeclaredCommand]: readonly (keyof DeclaredArgs<N>)[] } = {
  add_layaway_payment: ['req'],
  adjust_variant_stock: ['variantId', 'qtyDelta', 'movementType', 'note'],
  assign_missing_barcodes: [],
  bulk_import_products: ['items', 'duplicateMode', 'autoBarcode'],
  change_my_pin: ['currentPin', 'newPin'],
  configure_client_connection_on_login: ['serverHost', 'serverPort', 'terminalName', 'pairingKey', 'revertToStandalone'],
  connect_branch_cloud: ['input'],
  control_local_server: ['action'],
  create_branch: ['input'],
  create_category: ['name'],
  create_expense: ['input'],
  create_layaway: ['req'],
  create_sale: ['req'],
  delete_category: ['id'],
  delete_expense: ['expenseId'],
  disable_cloud_sync: [],
  disconnect_branch_cloud: [],
  enable_wifi_hub_principal: ['terminalName', 'autoStart'],
  export_barcode_labels_escpos_b64: ['req'],
  export_barcode_labels_pdf_data: ['req'],
  export_branch_package: ['kind', 'branchId'],
  export_cash_audit_pdf: ['registerId'],
  export_cash_audit_pdf_data: ['registerId'],
  export_encrypted_backup: ['destinationPath'],
  export_encrypted_backup_data: ['destinationPath'],
  export_sale_ticket_pdf: ['saleId'],
  export_sale_ticket_pdf_data: ['saleId'],
  export_sales_analytics_pdf_data: ['query'],
  export_test_pdf: [],
  export_test_pdf_data: [],
  fetch_bcv_rate_online: [],
  format_ticket_preview: ['saleId'],
  generate_next_ean13: ['excludeCodes'],
  get_active_register: [],
  get_branch_inventory: ['branchId'],
  get_cloud_status: [],
  get_commissions_report: ['dateFrom', 'dateTo'],
  get_current_user: [],
  get_dashboard_summary: [],
  get_kardex: ['limit'],
  get_merchandise_entries: ['dateFrom', 'dateTo'],
  get_network_status: [],
  get_next_sku: [],
  get_sales_analytics: ['query'],
  get_store_settings: [],
  import_branch_package_data: ['base64Data'],
  import_migration_backup: ['sourcePath'],
  join_cloud_store: ['input'],
  join_wifi_hub_client: ['input'],
  list_all_open_registers: [],
  list_branch_sales: ['branchCode', 'limit'],
  list_branches_summary: [],
  list_cashea_receivables: [],
  list_categories: [],
  list_closed_registers: [],
  list_expenses: ['dateFrom', 'dateTo', 'category'],
  list_layaways: [],
  list_products_with_variants: [],
  list_recent_sales: ['limit'],
  list_users_public: [],
  list_windows_printers: [],
  login_with_pin: ['userId', 'pin'],
  logout_user: [],
  match_bulk_import_rows: ['items'],
  open_register: ['openingUsd', 'openingBs'],
  preview_sale_totals: ['items', 'payments', 'requestedChangeUsd'],
  print_barcode_labels_thermal: ['req'],
  print_sale_ticket: ['saleId'],
  print_test_ticket: ['printerName'],
  process_size_exchange: ['req'],
  provision_cloud_store: ['cloudUrl', 'terminalName', 'provisionKey'],
  push_branches_catalog_cloud: [],
  record_merchandise_entry: ['req'],
  save_network_config: ['input'],
  save_product_with_variants: ['input', 'autoBarcode'],
  save_user: ['input'],
  set_bcv_rate_manual: ['rate'],
  set_branch_stock: ['branchId', 'variantUuid', 'stock'],
  settle_cashea_receivable: ['id', 'settlementNote'],
  submit_blind_close: ['input'],
  sync_cloud_now: [],
  test_cloud_connection: ['cloudUrl'],
  test_lan_connection: ['host', 'port', 'pairingKey'],
  update_store_settings: ['input'],
  void_sale: ['saleId', 'reason'],
};

// One call of a command with its declared arguments and result; the
// arguments may be left out when none is required.
export function callCommand<N extends DeclaredCommand>(
  name: N,
  ...args: Record<string, never> extends DeclaredArgs<N> ? [DeclaredArgs<N>?] : [DeclaredArgs<N>]
): Promise<DeclaredReply<N>> {
  return invokeCommand<DeclaredReply<N>>(name, args[0]);
}

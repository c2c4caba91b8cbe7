// Every command of the core as one thin function: the snake_case command
// name, the camelCase argument keys, and invokeCommand's promise returned
// unchanged (no retry, no caching, no conversion of the result). A rejection
// is the core's message text; screens show it as it comes. The names, keys
// and result types are checked against commands.generated.ts, which is
// written from the core's command table (`make page-types`).
//
// Only the top-level keys are camelCase; records passed under `input`,
// `req` or `query` keep their own snake_case field names.

import { callCommand, type DeclaredArgs } from './commands.generated';
import type {
  AddLayawayPaymentRequest,
  BlindCloseInput,
  BranchPackageKind,
  BulkImportProductRow,
  CartLineRequest,
  ConnectBranchCloudInput,
  CreateBranchInput,
  CreateExpenseInput,
  CreateLayawayRequest,
  CreateSaleRequest,
  JoinCloudStoreInput,
  JoinWifiClientInput,
  LabelPrintRequest,
  LocalNetworkConfig,
  PaymentLineInput,
  ProcessExchangeRequest,
  ProductWithVariantsDto,
  RecordMerchandiseEntryRequest,
  SalesAnalyticsQuery,
  SaveUserInput,
  StoreSettingsDto,
} from './types';

export { invokeCommand, errorText } from './bridge';

// An empty date filter means "no filter" to the core.
const dateOrNull = (d: string | null | undefined): string | null => (d ? d : null);

// ---- Users and login ----

export const listUsersPublic = () => callCommand('list_users_public');
export const loginWithPin = (userId: number, pin: string) =>
  callCommand('login_with_pin', { userId, pin });
export const logoutUser = () => callCommand('logout_user');
export const getCurrentUser = () => callCommand('get_current_user');
export const changeMyPin = (currentPin: string, newPin: string) =>
  callCommand('change_my_pin', { currentPin, newPin });
export const saveUser = (input: SaveUserInput) => callCommand('save_user', { input });

// ---- Store settings and rate ----

export const getStoreSettings = () => callCommand('get_store_settings');
export const updateStoreSettings = (input: StoreSettingsDto) =>
  callCommand('update_store_settings', { input });
export const fetchBcvRateOnline = () => callCommand('fetch_bcv_rate_online');
export const setBcvRateManual = (rate: number) => callCommand('set_bcv_rate_manual', { rate });

// ---- Catalogue and stock ----

export const getNextSku = () => callCommand('get_next_sku');
export const generateNextEan13 = (excludeCodes: string[] = []) =>
  callCommand('generate_next_ean13', { excludeCodes });
export const assignMissingBarcodes = () => callCommand('assign_missing_barcodes');
export const listProductsWithVariants = () =>
  callCommand('list_products_with_variants');
export const saveProductWithVariants = (input: ProductWithVariantsDto, autoBarcode = false) =>
  callCommand('save_product_with_variants', { input, autoBarcode });
export const adjustVariantStock = (variantId: number, qtyDelta: number, movementType: string, note: string) =>
  callCommand('adjust_variant_stock', { variantId, qtyDelta, movementType, note });
export const recordMerchandiseEntry = (req: RecordMerchandiseEntryRequest) =>
  callCommand('record_merchandise_entry', { req });
export const getMerchandiseEntries = (dateFrom: string | null, dateTo: string | null) =>
  callCommand('get_merchandise_entries', {
    dateFrom: dateOrNull(dateFrom),
    dateTo: dateOrNull(dateTo),
  });
export const getKardex = (limit: number) => callCommand('get_kardex', { limit });
export const listCategories = () => callCommand('list_categories');
export const createCategory = (name: string) => callCommand('create_category', { name });
export const deleteCategory = (id: number) => callCommand('delete_category', { id });
export const bulkImportProducts = (
  items: BulkImportProductRow[],
  duplicateMode: 'update' | 'skip',
  autoBarcode: boolean,
) => callCommand('bulk_import_products', { items, duplicateMode, autoBarcode });
/** Which stored product each row would update, by the import's own rule. */
export const matchBulkImportRows = (items: BulkImportProductRow[]) =>
  callCommand('match_bulk_import_rows', { items });

// ---- Expenses ----

export const listExpenses = (dateFrom: string | null, dateTo: string | null, category: string | null) =>
  callCommand('list_expenses', {
    dateFrom: dateOrNull(dateFrom),
    dateTo: dateOrNull(dateTo),
    category: !category || category === 'ALL' ? null : category,
  });
export const createExpense = (input: CreateExpenseInput) =>
  callCommand('create_expense', { input });
export const deleteExpense = (expenseId: number) => callCommand('delete_expense', { expenseId });

// ---- Sales, exchanges, Cashea and layaways ----

export const previewSaleTotals = (
  items: CartLineRequest[],
  payments: PaymentLineInput[],
  requestedChangeUsd: number,
) => callCommand('preview_sale_totals', { items, payments, requestedChangeUsd });
export const createSale = (req: CreateSaleRequest) => callCommand('create_sale', { req });
export const listRecentSales = (limit: number) =>
  callCommand('list_recent_sales', { limit });
export const voidSale = (saleId: number, reason: string) =>
  callCommand('void_sale', { saleId, reason });
export const processSizeExchange = (req: ProcessExchangeRequest) =>
  callCommand('process_size_exchange', { req });
export const listCasheaReceivables = () => callCommand('list_cashea_receivables');
export const settleCasheaReceivable = (id: number, settlementNote: string) =>
  callCommand('settle_cashea_receivable', { id, settlementNote });
export const listLayaways = () => callCommand('list_layaways');
export const createLayaway = (req: CreateLayawayRequest) => callCommand('create_layaway', { req });
export const addLayawayPayment = (req: AddLayawayPaymentRequest) =>
  callCommand('add_layaway_payment', { req });

// ---- Cash registers and commissions ----

export const getActiveRegister = () => callCommand('get_active_register');
export const listAllOpenRegisters = () => callCommand('list_all_open_registers');
export const openRegister = (openingUsd: number, openingBs: number) =>
  callCommand('open_register', { openingUsd, openingBs });
export const submitBlindClose = (input: BlindCloseInput) =>
  callCommand('submit_blind_close', { input });
export const listClosedRegisters = () => callCommand('list_closed_registers');
export const getCommissionsReport = (dateFrom: string, dateTo: string) =>
  callCommand('get_commissions_report', { dateFrom, dateTo });
export const getDashboardSummary = () => callCommand('get_dashboard_summary');

// ---- Backups ----

export const exportEncryptedBackup = (destinationPath: string | null) =>
  callCommand('export_encrypted_backup', { destinationPath });
export const exportEncryptedBackupData = (destinationPath: string | null) =>
  callCommand('export_encrypted_backup_data', { destinationPath });
export const importMigrationBackup = (sourcePath: string) =>
  callCommand('import_migration_backup', { sourcePath });

// ---- Printers and local network ----

export const listWindowsPrinters = () => callCommand('list_windows_printers');
export const getNetworkStatus = () => callCommand('get_network_status');
export const saveNetworkConfig = (input: LocalNetworkConfig) =>
  callCommand('save_network_config', { input });
export const testLanConnection = (host: string, port: number, pairingKey: string) =>
  callCommand('test_lan_connection', { host, port, pairingKey });
export const controlLocalServer = (action: 'start' | 'restart' | 'stop') =>
  callCommand('control_local_server', { action });
type ClientConnectionArgs = DeclaredArgs<'configure_client_connection_on_login'>;
export const configureClientConnectionOnLogin = (args: ClientConnectionArgs) =>
  callCommand('configure_client_connection_on_login', { ...args });

// ---- Tickets, documents and labels ----

export const formatTicketPreview = (saleId: number) => callCommand('format_ticket_preview', { saleId });
export const exportSaleTicketPdf = (saleId: number) => callCommand('export_sale_ticket_pdf', { saleId });
export const exportSaleTicketPdfData = (saleId: number) =>
  callCommand('export_sale_ticket_pdf_data', { saleId });
export const exportTestPdf = () => callCommand('export_test_pdf');
export const exportTestPdfData = () => callCommand('export_test_pdf_data');
export const exportCashAuditPdf = (registerId: number) =>
  callCommand('export_cash_audit_pdf', { registerId });
export const exportCashAuditPdfData = (registerId: number) =>
  callCommand('export_cash_audit_pdf_data', { registerId });
export const getSalesAnalytics = (query: SalesAnalyticsQuery) =>
  callCommand('get_sales_analytics', { query });
export const exportSalesAnalyticsPdfData = (query: SalesAnalyticsQuery) =>
  callCommand('export_sales_analytics_pdf_data', { query });
export const printSaleTicket = (saleId: number) => callCommand('print_sale_ticket', { saleId });
export const printTestTicket = (printerName: string) =>
  callCommand('print_test_ticket', { printerName });
export const exportBarcodeLabelsPdfData = (req: LabelPrintRequest) =>
  callCommand('export_barcode_labels_pdf_data', { req });
export const exportBarcodeLabelsEscposB64 = (req: LabelPrintRequest) =>
  callCommand('export_barcode_labels_escpos_b64', { req });
export const printBarcodeLabelsThermal = (req: LabelPrintRequest) =>
  callCommand('print_barcode_labels_thermal', { req });

// ---- Cloud sync and Wi-Fi hub ----

export const getCloudStatus = () => callCommand('get_cloud_status');
export const testCloudConnection = (cloudUrl: string) =>
  callCommand('test_cloud_connection', { cloudUrl });
// The provision key goes only when typed: most servers ask for none.
export const provisionCloudStore = (cloudUrl: string, terminalName: string, provisionKey = '') =>
  callCommand(
    'provision_cloud_store',
    provisionKey.trim() ? { cloudUrl, terminalName, provisionKey: provisionKey.trim() } : { cloudUrl, terminalName },
  );
export const joinCloudStore = (input: JoinCloudStoreInput) =>
  callCommand('join_cloud_store', { input });
export const syncCloudNow = () => callCommand('sync_cloud_now');
export const disableCloudSync = () => callCommand('disable_cloud_sync');
export const connectBranchCloud = (input: ConnectBranchCloudInput) =>
  callCommand('connect_branch_cloud', { input });
export const disconnectBranchCloud = () => callCommand('disconnect_branch_cloud');
export const pushBranchesCatalogCloud = () => callCommand('push_branches_catalog_cloud');
export const enableWifiHubPrincipal = (terminalName: string, autoStart: boolean) =>
  callCommand('enable_wifi_hub_principal', { terminalName, autoStart });
export const joinWifiHubClient = (input: JoinWifiClientInput) =>
  callCommand('join_wifi_hub_client', { input });

// ---- Branches ----

export const listBranchesSummary = () => callCommand('list_branches_summary');
export const createBranch = (input: CreateBranchInput) =>
  callCommand('create_branch', { input });
export const getBranchInventory = (branchId: number) =>
  callCommand('get_branch_inventory', { branchId });
export const setBranchStock = (branchId: number, variantUuid: string, stock: number) =>
  callCommand('set_branch_stock', { branchId, variantUuid, stock });
export const listBranchSales = (branchCode: string, limit: number) =>
  callCommand('list_branch_sales', { branchCode, limit });
export const exportBranchPackage = (kind: BranchPackageKind, branchId: number | null) =>
  callCommand('export_branch_package', { kind, branchId });
export const importBranchPackageData = (base64Data: string) =>
  callCommand('import_branch_package_data', { base64Data });

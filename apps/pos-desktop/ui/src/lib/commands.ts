// Every command of the core as one thin function: the snake_case command
// name, the camelCase argument keys, and invokeCommand's promise returned
// unchanged (no retry, no caching, no conversion of the result). A rejection
// is the core's message text; screens show it as it comes.
//
// Only the top-level keys are camelCase; records passed under `input`,
// `req` or `query` keep their own snake_case field names.

import { invokeCommand } from './bridge';
import type {
  ActiveRegisterDto,
  ActiveUser,
  AddLayawayPaymentRequest,
  BackupExportDataDto,
  BlindCloseInput,
  BranchInventoryItemDto,
  BranchPackageKind,
  BranchSummaryDto,
  BulkImportMatchDto,
  BulkImportProductRow,
  BulkImportResultDto,
  CalculatedSaleTotals,
  CartLineRequest,
  CasheaReceivableDto,
  CategoryDto,
  ClientConnectionArgs,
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

export { invokeCommand, errorText } from './bridge';

// An empty date filter means "no filter" to the core.
const dateOrNull = (d: string | null | undefined): string | null => (d ? d : null);

// ---- Users and login ----

export const listUsersPublic = () => invokeCommand<PublicUserSummary[]>('list_users_public');
export const loginWithPin = (userId: number, pin: string) =>
  invokeCommand<ActiveUser>('login_with_pin', { userId, pin });
export const logoutUser = () => invokeCommand<null>('logout_user');
export const getCurrentUser = () => invokeCommand<ActiveUser | null>('get_current_user');
export const changeMyPin = (currentPin: string, newPin: string) =>
  invokeCommand<ActiveUser>('change_my_pin', { currentPin, newPin });
export const saveUser = (input: SaveUserInput) => invokeCommand<number>('save_user', { input });

// ---- Store settings and rate ----

export const getStoreSettings = () => invokeCommand<StoreSettingsDto>('get_store_settings');
export const updateStoreSettings = (input: StoreSettingsDto) =>
  invokeCommand<StoreSettingsDto>('update_store_settings', { input });
export const fetchBcvRateOnline = () => invokeCommand<number>('fetch_bcv_rate_online');
export const setBcvRateManual = (rate: number) => invokeCommand<number>('set_bcv_rate_manual', { rate });

// ---- Catalogue and stock ----

export const getNextSku = () => invokeCommand<string>('get_next_sku');
export const generateNextEan13 = (excludeCodes: string[] = []) =>
  invokeCommand<string>('generate_next_ean13', { excludeCodes });
export const assignMissingBarcodes = () => invokeCommand<number>('assign_missing_barcodes');
export const listProductsWithVariants = () =>
  invokeCommand<ProductWithVariantsDto[]>('list_products_with_variants');
export const saveProductWithVariants = (input: ProductWithVariantsDto, autoBarcode = false) =>
  invokeCommand<number>('save_product_with_variants', { input, autoBarcode });
export const adjustVariantStock = (variantId: number, qtyDelta: number, movementType: string, note: string) =>
  invokeCommand<number>('adjust_variant_stock', { variantId, qtyDelta, movementType, note });
export const recordMerchandiseEntry = (req: RecordMerchandiseEntryRequest) =>
  invokeCommand<number>('record_merchandise_entry', { req });
export const getMerchandiseEntries = (dateFrom: string | null, dateTo: string | null) =>
  invokeCommand<MerchandiseEntryHistoryDto>('get_merchandise_entries', {
    dateFrom: dateOrNull(dateFrom),
    dateTo: dateOrNull(dateTo),
  });
export const getKardex = (limit: number) => invokeCommand<KardexEntryDto[]>('get_kardex', { limit });
export const listCategories = () => invokeCommand<CategoryDto[]>('list_categories');
export const createCategory = (name: string) => invokeCommand<CategoryDto>('create_category', { name });
export const deleteCategory = (id: number) => invokeCommand<null>('delete_category', { id });
export const bulkImportProducts = (
  items: BulkImportProductRow[],
  duplicateMode: 'update' | 'skip',
  autoBarcode: boolean,
) => invokeCommand<BulkImportResultDto>('bulk_import_products', { items, duplicateMode, autoBarcode });
/** Which stored product each row would update, by the import's own rule. */
export const matchBulkImportRows = (items: BulkImportProductRow[]) =>
  invokeCommand<BulkImportMatchDto[]>('match_bulk_import_rows', { items });

// ---- Expenses ----

export const listExpenses = (dateFrom: string | null, dateTo: string | null, category: string | null) =>
  invokeCommand<ExpensesReportDto>('list_expenses', {
    dateFrom: dateOrNull(dateFrom),
    dateTo: dateOrNull(dateTo),
    category: !category || category === 'ALL' ? null : category,
  });
export const createExpense = (input: CreateExpenseInput) =>
  invokeCommand<ExpenseItemDto>('create_expense', { input });
export const deleteExpense = (expenseId: number) => invokeCommand<null>('delete_expense', { expenseId });

// ---- Sales, exchanges, Cashea and layaways ----

export const previewSaleTotals = (
  items: CartLineRequest[],
  payments: PaymentLineInput[],
  requestedChangeUsd: number,
) => invokeCommand<CalculatedSaleTotals>('preview_sale_totals', { items, payments, requestedChangeUsd });
export const createSale = (req: CreateSaleRequest) => invokeCommand<SaleSummaryDto>('create_sale', { req });
export const listRecentSales = (limit: number) =>
  invokeCommand<SaleSummaryDto[]>('list_recent_sales', { limit });
export const voidSale = (saleId: number, reason: string) =>
  invokeCommand<null>('void_sale', { saleId, reason });
export const processSizeExchange = (req: ProcessExchangeRequest) =>
  invokeCommand<number>('process_size_exchange', { req });
export const listCasheaReceivables = () => invokeCommand<CasheaReceivableDto[]>('list_cashea_receivables');
export const settleCasheaReceivable = (id: number, settlementNote: string) =>
  invokeCommand<null>('settle_cashea_receivable', { id, settlementNote });
export const listLayaways = () => invokeCommand<LayawayDto[]>('list_layaways');
export const createLayaway = (req: CreateLayawayRequest) => invokeCommand<number>('create_layaway', { req });
export const addLayawayPayment = (req: AddLayawayPaymentRequest) =>
  invokeCommand<null>('add_layaway_payment', { req });

// ---- Cash registers and commissions ----

export const getActiveRegister = () => invokeCommand<ActiveRegisterDto | null>('get_active_register');
export const listAllOpenRegisters = () => invokeCommand<ActiveRegisterDto[]>('list_all_open_registers');
export const openRegister = (openingUsd: number, openingBs: number) =>
  invokeCommand<ActiveRegisterDto>('open_register', { openingUsd, openingBs });
export const submitBlindClose = (input: BlindCloseInput) =>
  invokeCommand<ClosedRegisterAuditDto>('submit_blind_close', { input });
export const listClosedRegisters = () => invokeCommand<ClosedRegisterAuditDto[]>('list_closed_registers');
export const getCommissionsReport = (dateFrom: string, dateTo: string) =>
  invokeCommand<CommissionSummaryDto[]>('get_commissions_report', { dateFrom, dateTo });
export const getDashboardSummary = () => invokeCommand<DashboardSummaryDto>('get_dashboard_summary');

// ---- Backups ----

export const exportEncryptedBackup = (destinationPath: string | null) =>
  invokeCommand<string>('export_encrypted_backup', { destinationPath });
export const exportEncryptedBackupData = (destinationPath: string | null) =>
  invokeCommand<BackupExportDataDto>('export_encrypted_backup_data', { destinationPath });
export const importMigrationBackup = (sourcePath: string) =>
  invokeCommand<string>('import_migration_backup', { sourcePath });

// ---- Printers and local network ----

export const listWindowsPrinters = () => invokeCommand<PrinterInfoDto[]>('list_windows_printers');
export const getNetworkStatus = () => invokeCommand<NetworkStatusDto>('get_network_status');
export const saveNetworkConfig = (input: LocalNetworkConfig) =>
  invokeCommand<NetworkStatusDto>('save_network_config', { input });
export const testLanConnection = (host: string, port: number, pairingKey: string) =>
  invokeCommand<ServerHealthDto>('test_lan_connection', { host, port, pairingKey });
export const controlLocalServer = (action: 'start' | 'restart' | 'stop') =>
  invokeCommand<NetworkStatusDto>('control_local_server', { action });
export const configureClientConnectionOnLogin = (args: ClientConnectionArgs) =>
  invokeCommand<NetworkStatusDto>('configure_client_connection_on_login', { ...args });

// ---- Tickets, documents and labels ----

export const formatTicketPreview = (saleId: number) => invokeCommand<string>('format_ticket_preview', { saleId });
export const exportSaleTicketPdf = (saleId: number) => invokeCommand<string>('export_sale_ticket_pdf', { saleId });
export const exportSaleTicketPdfData = (saleId: number) =>
  invokeCommand<PdfExportDataDto>('export_sale_ticket_pdf_data', { saleId });
export const exportTestPdf = () => invokeCommand<string>('export_test_pdf');
export const exportTestPdfData = () => invokeCommand<PdfExportDataDto>('export_test_pdf_data');
export const exportCashAuditPdf = (registerId: number) =>
  invokeCommand<string>('export_cash_audit_pdf', { registerId });
export const exportCashAuditPdfData = (registerId: number) =>
  invokeCommand<PdfExportDataDto>('export_cash_audit_pdf_data', { registerId });
export const getSalesAnalytics = (query: SalesAnalyticsQuery) =>
  invokeCommand<SalesAnalyticsReportDto>('get_sales_analytics', { query });
export const exportSalesAnalyticsPdfData = (query: SalesAnalyticsQuery) =>
  invokeCommand<PdfExportDataDto>('export_sales_analytics_pdf_data', { query });
export const printSaleTicket = (saleId: number) => invokeCommand<string>('print_sale_ticket', { saleId });
export const printTestTicket = (printerName: string) =>
  invokeCommand<string>('print_test_ticket', { printerName });
export const exportBarcodeLabelsPdfData = (req: LabelPrintRequest) =>
  invokeCommand<PdfExportDataDto>('export_barcode_labels_pdf_data', { req });
export const exportBarcodeLabelsEscposB64 = (req: LabelPrintRequest) =>
  invokeCommand<string>('export_barcode_labels_escpos_b64', { req });
export const printBarcodeLabelsThermal = (req: LabelPrintRequest) =>
  invokeCommand<string>('print_barcode_labels_thermal', { req });

// ---- Cloud sync and Wi-Fi hub ----

export const getCloudStatus = () => invokeCommand<CloudSyncStatusDto>('get_cloud_status');
export const testCloudConnection = (cloudUrl: string) =>
  invokeCommand<string>('test_cloud_connection', { cloudUrl });
// The provision key goes only when typed: most servers ask for none.
export const provisionCloudStore = (cloudUrl: string, terminalName: string, provisionKey = '') =>
  invokeCommand<ProvisionResultDto>(
    'provision_cloud_store',
    provisionKey.trim() ? { cloudUrl, terminalName, provisionKey: provisionKey.trim() } : { cloudUrl, terminalName },
  );
export const joinCloudStore = (input: JoinCloudStoreInput) =>
  invokeCommand<CloudSyncStatusDto>('join_cloud_store', { input });
export const syncCloudNow = () => invokeCommand<CloudSyncStatusDto>('sync_cloud_now');
export const disableCloudSync = () => invokeCommand<CloudSyncStatusDto>('disable_cloud_sync');
export const connectBranchCloud = (input: ConnectBranchCloudInput) =>
  invokeCommand<CloudSyncStatusDto>('connect_branch_cloud', { input });
export const disconnectBranchCloud = () => invokeCommand<CloudSyncStatusDto>('disconnect_branch_cloud');
export const pushBranchesCatalogCloud = () => invokeCommand<number>('push_branches_catalog_cloud');
export const enableWifiHubPrincipal = (terminalName: string, autoStart: boolean) =>
  invokeCommand<WifiHubSetupResultDto>('enable_wifi_hub_principal', { terminalName, autoStart });
export const joinWifiHubClient = (input: JoinWifiClientInput) =>
  invokeCommand<CloudSyncStatusDto>('join_wifi_hub_client', { input });

// ---- Branches ----

export const listBranchesSummary = () => invokeCommand<BranchSummaryDto[]>('list_branches_summary');
export const createBranch = (input: CreateBranchInput) =>
  invokeCommand<BranchSummaryDto>('create_branch', { input });
export const getBranchInventory = (branchId: number) =>
  invokeCommand<BranchInventoryItemDto[]>('get_branch_inventory', { branchId });
export const setBranchStock = (branchId: number, variantUuid: string, stock: number) =>
  invokeCommand<null>('set_branch_stock', { branchId, variantUuid, stock });
export const listBranchSales = (branchCode: string, limit: number) =>
  invokeCommand<SaleSummaryDto[]>('list_branch_sales', { branchCode, limit });
export const exportBranchPackage = (kind: BranchPackageKind, branchId: number | null) =>
  invokeCommand<ExportPackageDto>('export_branch_package', { kind, branchId });
export const importBranchPackageData = (base64Data: string) =>
  invokeCommand<ImportPackageResultDto>('import_branch_package_data', { base64Data });

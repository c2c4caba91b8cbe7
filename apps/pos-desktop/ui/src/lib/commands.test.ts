// Every wrapper against the command table: the command name it sends and
// the exact argument object (camelCase keys, defaults and empty-to-null
// rules). Only the transport is fake; invokeCommand runs as in the page.
import { beforeEach, describe, expect, it } from 'vitest';
import { installFakeCore, type FakeCore } from '../test/fakeCore';
import * as commands from './commands';

type Wrapper = (...args: never[]) => Promise<unknown>;

const settingsInput = { store_name: 'X' };
const product = { id: null, name: 'Franela', variants: [] };
const labelReq = { items: [{ variant_id: 3, qty: 2 }], format: 'carta', include_price: true, include_store_name: false };
const query = { year: 2025, month: 3, date_from: '2025-03-01', date_to: '2025-03-31', branch_filter: null, terminal_filter: null };

// [wrapper, arguments given, command sent, argument object sent]
const CASES: [string, unknown[], string, Record<string, unknown>][] = [
  // users and login
  ['listUsersPublic', [], 'list_users_public', {}],
  ['loginWithPin', [1, '0042'], 'login_with_pin', { userId: 1, pin: '0042' }],
  ['logoutUser', [], 'logout_user', {}],
  ['getCurrentUser', [], 'get_current_user', {}],
  ['changeMyPin', ['6318', '1234'], 'change_my_pin', { currentPin: '6318', newPin: '1234' }],
  ['saveUser', [{ id: null, full_name: 'Ana' }], 'save_user', { input: { id: null, full_name: 'Ana' } }],
  // settings and rate
  ['getStoreSettings', [], 'get_store_settings', {}],
  ['updateStoreSettings', [settingsInput], 'update_store_settings', { input: settingsInput }],
  ['fetchBcvRateOnline', [], 'fetch_bcv_rate_online', {}],
  ['setBcvRateManual', [36.5], 'set_bcv_rate_manual', { rate: 36.5 }],
  // catalogue and stock
  ['getNextSku', [], 'get_next_sku', {}],
  ['generateNextEan13', [], 'generate_next_ean13', { excludeCodes: [] }],
  ['generateNextEan13', [['7591234567890']], 'generate_next_ean13', { excludeCodes: ['7591234567890'] }],
  ['assignMissingBarcodes', [], 'assign_missing_barcodes', {}],
  ['listProductsWithVariants', [], 'list_products_with_variants', {}],
  ['saveProductWithVariants', [product], 'save_product_with_variants', { input: product, autoBarcode: false }],
  ['saveProductWithVariants', [product, true], 'save_product_with_variants', { input: product, autoBarcode: true }],
  ['adjustVariantStock', [5, -2, 'adjustment', 'rota'], 'adjust_variant_stock', { variantId: 5, qtyDelta: -2, movementType: 'adjustment', note: 'rota' }],
  ['recordMerchandiseEntry', [{ supplier_note: 'p', items: [] }], 'record_merchandise_entry', { req: { supplier_note: 'p', items: [] } }],
  ['getMerchandiseEntries', ['', ''], 'get_merchandise_entries', { dateFrom: null, dateTo: null }],
  ['getMerchandiseEntries', ['2025-03-01', '2025-03-31'], 'get_merchandise_entries', { dateFrom: '2025-03-01', dateTo: '2025-03-31' }],
  ['getKardex', [50], 'get_kardex', { limit: 50 }],
  ['listCategories', [], 'list_categories', {}],
  ['createCategory', ['Jeans'], 'create_category', { name: 'Jeans' }],
  ['deleteCategory', [4], 'delete_category', { id: 4 }],
  ['bulkImportProducts', [[{ name: 'A' }], 'skip', true], 'bulk_import_products', { items: [{ name: 'A' }], duplicateMode: 'skip', autoBarcode: true }],
  ['matchBulkImportRows', [[{ name: 'A' }]], 'match_bulk_import_rows', { items: [{ name: 'A' }] }],
  // expenses
  ['listExpenses', ['', '', 'ALL'], 'list_expenses', { dateFrom: null, dateTo: null, category: null }],
  ['listExpenses', ['2025-03-01', '2025-03-02', ''], 'list_expenses', { dateFrom: '2025-03-01', dateTo: '2025-03-02', category: null }],
  ['listExpenses', [null, null, 'Servicios'], 'list_expenses', { dateFrom: null, dateTo: null, category: 'Servicios' }],
  ['createExpense', [{ category: 'Luz' }], 'create_expense', { input: { category: 'Luz' } }],
  ['deleteExpense', [9], 'delete_expense', { expenseId: 9 }],
  // sales
  ['previewSaleTotals', [[{ variant_id: 1, qty: 1 }], [], 0], 'preview_sale_totals', { items: [{ variant_id: 1, qty: 1 }], payments: [], requestedChangeUsd: 0 }],
  ['createSale', [{ items: [] }], 'create_sale', { req: { items: [] } }],
  ['listRecentSales', [20], 'list_recent_sales', { limit: 20 }],
  ['voidSale', [3, 'error'], 'void_sale', { saleId: 3, reason: 'error' }],
  ['processSizeExchange', [{ qty: 1 }], 'process_size_exchange', { req: { qty: 1 } }],
  ['listCasheaReceivables', [], 'list_cashea_receivables', {}],
  ['settleCasheaReceivable', [2, 'pagado'], 'settle_cashea_receivable', { id: 2, settlementNote: 'pagado' }],
  ['listLayaways', [], 'list_layaways', {}],
  ['createLayaway', [{ qty: 1 }], 'create_layaway', { req: { qty: 1 } }],
  ['addLayawayPayment', [{ layaway_id: 1 }], 'add_layaway_payment', { req: { layaway_id: 1 } }],
  // registers and commissions
  ['getActiveRegister', [], 'get_active_register', {}],
  ['listAllOpenRegisters', [], 'list_all_open_registers', {}],
  ['openRegister', [20, 500], 'open_register', { openingUsd: 20, openingBs: 500 }],
  ['submitBlindClose', [{ close_notes: '' }], 'submit_blind_close', { input: { close_notes: '' } }],
  ['listClosedRegisters', [], 'list_closed_registers', {}],
  ['getCommissionsReport', ['2025-03-01', '2025-03-31'], 'get_commissions_report', { dateFrom: '2025-03-01', dateTo: '2025-03-31' }],
  ['getDashboardSummary', [], 'get_dashboard_summary', {}],
  // backups
  ['exportEncryptedBackup', [null], 'export_encrypted_backup', { destinationPath: null }],
  ['exportEncryptedBackupData', ['/tmp/r'], 'export_encrypted_backup_data', { destinationPath: '/tmp/r' }],
  ['importMigrationBackup', ['/tmp/a.krva'], 'import_migration_backup', { sourcePath: '/tmp/a.krva' }],
  // printers and local network
  ['listWindowsPrinters', [], 'list_windows_printers', {}],
  ['getNetworkStatus', [], 'get_network_status', {}],
  ['saveNetworkConfig', [{ mode: 'standalone' }], 'save_network_config', { input: { mode: 'standalone' } }],
  ['testLanConnection', ['192.168.1.5', 17890, '1234'], 'test_lan_connection', { host: '192.168.1.5', port: 17890, pairingKey: '1234' }],
  ['controlLocalServer', ['restart'], 'control_local_server', { action: 'restart' }],
  [
    'configureClientConnectionOnLogin',
    [{ serverHost: 'h', serverPort: 1, terminalName: 't', pairingKey: 'k', revertToStandalone: false }],
    'configure_client_connection_on_login',
    { serverHost: 'h', serverPort: 1, terminalName: 't', pairingKey: 'k', revertToStandalone: false },
  ],
  // tickets, documents and labels
  ['formatTicketPreview', [8], 'format_ticket_preview', { saleId: 8 }],
  ['exportSaleTicketPdf', [8], 'export_sale_ticket_pdf', { saleId: 8 }],
  ['exportSaleTicketPdfData', [8], 'export_sale_ticket_pdf_data', { saleId: 8 }],
  ['exportTestPdf', [], 'export_test_pdf', {}],
  ['exportTestPdfData', [], 'export_test_pdf_data', {}],
  ['exportCashAuditPdf', [6], 'export_cash_audit_pdf', { registerId: 6 }],
  ['exportCashAuditPdfData', [6], 'export_cash_audit_pdf_data', { registerId: 6 }],
  ['getSalesAnalytics', [query], 'get_sales_analytics', { query }],
  ['exportSalesAnalyticsPdfData', [query], 'export_sales_analytics_pdf_data', { query }],
  ['printSaleTicket', [8], 'print_sale_ticket', { saleId: 8 }],
  ['printTestTicket', ['tcp://10.0.0.9:9100'], 'print_test_ticket', { printerName: 'tcp://10.0.0.9:9100' }],
  ['exportBarcodeLabelsPdfData', [labelReq], 'export_barcode_labels_pdf_data', { req: labelReq }],
  ['exportBarcodeLabelsEscposB64', [labelReq], 'export_barcode_labels_escpos_b64', { req: labelReq }],
  ['printBarcodeLabelsThermal', [labelReq], 'print_barcode_labels_thermal', { req: labelReq }],
  // cloud sync and Wi-Fi hub
  ['getCloudStatus', [], 'get_cloud_status', {}],
  ['testCloudConnection', ['https://s'], 'test_cloud_connection', { cloudUrl: 'https://s' }],
  ['provisionCloudStore', ['https://s', 'Caja #1'], 'provision_cloud_store', { cloudUrl: 'https://s', terminalName: 'Caja #1' }],
  [
    'provisionCloudStore',
    ['https://s', 'Caja #1', ' CLAVE-9 '],
    'provision_cloud_store',
    { cloudUrl: 'https://s', terminalName: 'Caja #1', provisionKey: 'CLAVE-9' },
  ],
  ['provisionCloudStore', ['https://s', 'Caja #1', '  '], 'provision_cloud_store', { cloudUrl: 'https://s', terminalName: 'Caja #1' }],
  ['joinCloudStore', [{ cloud_url: 'u' }], 'join_cloud_store', { input: { cloud_url: 'u' } }],
  ['syncCloudNow', [], 'sync_cloud_now', {}],
  ['disableCloudSync', [], 'disable_cloud_sync', {}],
  ['connectBranchCloud', [{ cloud_url: 'u' }], 'connect_branch_cloud', { input: { cloud_url: 'u' } }],
  ['disconnectBranchCloud', [], 'disconnect_branch_cloud', {}],
  ['pushBranchesCatalogCloud', [], 'push_branches_catalog_cloud', {}],
  ['enableWifiHubPrincipal', ['Caja #1', true], 'enable_wifi_hub_principal', { terminalName: 'Caja #1', autoStart: true }],
  ['joinWifiHubClient', [{ host_ip: '1.2.3.4' }], 'join_wifi_hub_client', { input: { host_ip: '1.2.3.4' } }],
  // branches
  ['listBranchesSummary', [], 'list_branches_summary', {}],
  ['createBranch', [{ name: 'Norte' }], 'create_branch', { input: { name: 'Norte' } }],
  ['getBranchInventory', [2], 'get_branch_inventory', { branchId: 2 }],
  ['setBranchStock', [2, 'uuid-1', 0], 'set_branch_stock', { branchId: 2, variantUuid: 'uuid-1', stock: 0 }],
  ['listBranchSales', ['SUC-02', 30], 'list_branch_sales', { branchCode: 'SUC-02', limit: 30 }],
  ['exportBranchPackage', ['branch_report', null], 'export_branch_package', { kind: 'branch_report', branchId: null }],
  ['importBranchPackageData', ['QUJD'], 'import_branch_package_data', { base64Data: 'QUJD' }],
];

const wrappers = commands as unknown as Record<string, Wrapper>;

describe('command layer', () => {
  let core: FakeCore;
  beforeEach(() => {
    core = installFakeCore(new Proxy({}, { get: () => () => null }) as Record<string, () => null>);
  });

  it.each(CASES)('%s(%j) sends %s', async (name, given, cmd, args) => {
    await wrappers[name](...(given as never[]));
    expect(core.calls).toEqual([{ cmd, args }]);
  });

  it('covers all 85 commands, one wrapper each, named after the command', () => {
    const wrapperNames = Object.keys(wrappers).filter((k) => k !== 'invokeCommand' && k !== 'errorText');
    const sent = new Map(CASES.map(([name, , cmd]) => [name, cmd]));
    expect(wrapperNames).toHaveLength(85);
    expect(new Set(sent.values()).size).toBe(85);
    expect(new Set(wrapperNames)).toEqual(new Set(sent.keys()));
    for (const [name, cmd] of sent) {
      expect(name).toBe(cmd.replace(/_([a-z0-9])/g, (_, c: string) => c.toUpperCase()));
    }
  });

  it('passes results and rejections through unchanged', async () => {
    core.handlers = {
      get_next_sku: () => 'SKU-0007',
      delete_category: () => {
        throw 'La categoría tiene productos.';
      },
    };
    await expect(commands.getNextSku()).resolves.toBe('SKU-0007');
    await expect(commands.deleteCategory(1)).rejects.toBe('La categoría tiene productos.');
  });
});

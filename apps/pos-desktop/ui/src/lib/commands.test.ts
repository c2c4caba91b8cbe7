// Every wrapper against the command table: the command name it sends and
// the exact argument object (camelCase keys, defaults and empty-to-null
// rules). Only the transport is fake; invokeCommand runs as in the page.
// The commands and their argument keys come from commands.generated.ts,
// written from the core's table.
import { beforeEach, describe, expect, it } from 'vitest';
import { installFakeCore, type FakeCore } from '../test/fakeCore';
import * as commands from './commands';
import { COMMAND_ARG_KEYS } from './commands.generated';

type Wrapper = (...args: never[]) => Promise<unknown>;

const settingsInput = { store_name: 'X' };
const product = { id: null, name: 'Franela', variants: [] };
const labelReq = { items: [{ variant_id: 3, qty: 2 }], format: 'carta', include_price: true, include_store_name: false };
const query = { year: 2025, month: 3, date_from: '2025-03-01', date_to: '2025-03-31', branch_filter: null, terminal_filter: null };

// Each command is named after its wrapper: loginWithPin sends login_with_pin.
const DECLARED = Object.keys(COMMAND_ARG_KEYS) as (keyof typeof COMMAND_ARG_KEYS)[];
const camel = (cmd: string) => cmd.replace(/_([a-z0-9])/g, (_, c: string) => c.toUpperCase());
const commandOf = new Map<string, keyof typeof COMMAND_ARG_KEYS>(DECLARED.map((cmd) => [camel(cmd), cmd]));

// [wrapper, arguments given, argument object sent]
const CASES: [string, unknown[], Record<string, unknown>][] = [
  // users and login
  ['listUsersPublic', [], {}],
  ['loginWithPin', [1, '0042'], { userId: 1, pin: '0042' }],
  ['logoutUser', [], {}],
  ['getCurrentUser', [], {}],
  ['changeMyPin', ['6318', '1234'], { currentPin: '6318', newPin: '1234' }],
  ['saveUser', [{ id: null, full_name: 'Ana' }], { input: { id: null, full_name: 'Ana' } }],
  // settings and rate
  ['getStoreSettings', [], {}],
  ['updateStoreSettings', [settingsInput], { input: settingsInput }],
  ['fetchBcvRateOnline', [], {}],
  ['setBcvRateManual', [36.5], { rate: 36.5 }],
  // catalogue and stock
  ['getNextSku', [], {}],
  ['generateNextEan13', [], { excludeCodes: [] }],
  ['generateNextEan13', [['7591234567890']], { excludeCodes: ['7591234567890'] }],
  ['assignMissingBarcodes', [], {}],
  ['listProductsWithVariants', [], {}],
  ['saveProductWithVariants', [product], { input: product, autoBarcode: false }],
  ['saveProductWithVariants', [product, true], { input: product, autoBarcode: true }],
  ['adjustVariantStock', [5, -2, 'adjustment', 'rota'], { variantId: 5, qtyDelta: -2, movementType: 'adjustment', note: 'rota' }],
  ['recordMerchandiseEntry', [{ supplier_note: 'p', items: [] }], { req: { supplier_note: 'p', items: [] } }],
  ['getMerchandiseEntries', ['', ''], { dateFrom: null, dateTo: null }],
  ['getMerchandiseEntries', ['2025-03-01', '2025-03-31'], { dateFrom: '2025-03-01', dateTo: '2025-03-31' }],
  ['getKardex', [50], { limit: 50 }],
  ['listCategories', [], {}],
  ['createCategory', ['Jeans'], { name: 'Jeans' }],
  ['deleteCategory', [4], { id: 4 }],
  ['bulkImportProducts', [[{ name: 'A' }], 'skip', true], { items: [{ name: 'A' }], duplicateMode: 'skip', autoBarcode: true }],
  ['matchBulkImportRows', [[{ name: 'A' }]], { items: [{ name: 'A' }] }],
  // expenses
  ['listExpenses', ['', '', 'ALL'], { dateFrom: null, dateTo: null, category: null }],
  ['listExpenses', ['2025-03-01', '2025-03-02', ''], { dateFrom: '2025-03-01', dateTo: '2025-03-02', category: null }],
  ['listExpenses', [null, null, 'Servicios'], { dateFrom: null, dateTo: null, category: 'Servicios' }],
  ['createExpense', [{ category: 'Luz' }], { input: { category: 'Luz' } }],
  ['deleteExpense', [9], { expenseId: 9 }],
  // sales
  ['previewSaleTotals', [[{ variant_id: 1, qty: 1 }], [], 0], { items: [{ variant_id: 1, qty: 1 }], payments: [], requestedChangeUsd: 0 }],
  ['createSale', [{ items: [] }], { req: { items: [] } }],
  ['listRecentSales', [20], { limit: 20 }],
  ['voidSale', [3, 'error'], { saleId: 3, reason: 'error' }],
  ['processSizeExchange', [{ qty: 1 }], { req: { qty: 1 } }],
  ['listCasheaReceivables', [], {}],
  ['settleCasheaReceivable', [2, 'pagado'], { id: 2, settlementNote: 'pagado' }],
  ['listLayaways', [], {}],
  ['createLayaway', [{ qty: 1 }], { req: { qty: 1 } }],
  ['addLayawayPayment', [{ layaway_id: 1 }], { req: { layaway_id: 1 } }],
  // registers and commissions
  ['getActiveRegister', [], {}],
  ['listAllOpenRegisters', [], {}],
  ['openRegister', [20, 500], { openingUsd: 20, openingBs: 500 }],
  ['submitBlindClose', [{ close_notes: '' }], { input: { close_notes: '' } }],
  ['listClosedRegisters', [], {}],
  ['getCommissionsReport', ['2025-03-01', '2025-03-31'], { dateFrom: '2025-03-01', dateTo: '2025-03-31' }],
  ['getDashboardSummary', [], {}],
  // backups
  ['exportEncryptedBackup', [null], { destinationPath: null }],
  ['exportEncryptedBackupData', ['/tmp/r'], { destinationPath: '/tmp/r' }],
  ['importMigrationBackup', ['/tmp/a.krva'], { sourcePath: '/tmp/a.krva' }],
  // printers and local network
  ['listWindowsPrinters', [], {}],
  ['getNetworkStatus', [], {}],
  ['saveNetworkConfig', [{ mode: 'standalone' }], { input: { mode: 'standalone' } }],
  ['testLanConnection', ['192.168.1.5', 17890, '1234'], { host: '192.168.1.5', port: 17890, pairingKey: '1234' }],
  ['controlLocalServer', ['restart'], { action: 'restart' }],
  [
    'configureClientConnectionOnLogin',
    [{ serverHost: 'h', serverPort: 1, terminalName: 't', pairingKey: 'k', revertToStandalone: false }],
    { serverHost: 'h', serverPort: 1, terminalName: 't', pairingKey: 'k', revertToStandalone: false },
  ],
  // tickets, documents and labels
  ['formatTicketPreview', [8], { saleId: 8 }],
  ['exportSaleTicketPdf', [8], { saleId: 8 }],
  ['exportSaleTicketPdfData', [8], { saleId: 8 }],
  ['exportTestPdf', [], {}],
  ['exportTestPdfData', [], {}],
  ['exportCashAuditPdf', [6], { registerId: 6 }],
  ['exportCashAuditPdfData', [6], { registerId: 6 }],
  ['getSalesAnalytics', [query], { query }],
  ['exportSalesAnalyticsPdfData', [query], { query }],
  ['printSaleTicket', [8], { saleId: 8 }],
  ['printTestTicket', ['tcp://10.0.0.9:9100'], { printerName: 'tcp://10.0.0.9:9100' }],
  ['exportBarcodeLabelsPdfData', [labelReq], { req: labelReq }],
  ['exportBarcodeLabelsEscposB64', [labelReq], { req: labelReq }],
  ['printBarcodeLabelsThermal', [labelReq], { req: labelReq }],
  // cloud sync and Wi-Fi hub
  ['getCloudStatus', [], {}],
  ['testCloudConnection', ['https://s'], { cloudUrl: 'https://s' }],
  ['provisionCloudStore', ['https://s', 'Caja #1'], { cloudUrl: 'https://s', terminalName: 'Caja #1' }],
  [
    'provisionCloudStore',
    ['https://s', 'Caja #1', ' CLAVE-9 '],
    { cloudUrl: 'https://s', terminalName: 'Caja #1', provisionKey: 'CLAVE-9' },
  ],
  ['provisionCloudStore', ['https://s', 'Caja #1', '  '], { cloudUrl: 'https://s', terminalName: 'Caja #1' }],
  ['joinCloudStore', [{ cloud_url: 'u' }], { input: { cloud_url: 'u' } }],
  ['syncCloudNow', [], {}],
  ['disableCloudSync', [], {}],
  ['connectBranchCloud', [{ cloud_url: 'u' }], { input: { cloud_url: 'u' } }],
  ['disconnectBranchCloud', [], {}],
  ['pushBranchesCatalogCloud', [], {}],
  ['enableWifiHubPrincipal', ['Caja #1', true], { terminalName: 'Caja #1', autoStart: true }],
  ['joinWifiHubClient', [{ host_ip: '1.2.3.4' }], { input: { host_ip: '1.2.3.4' } }],
  // branches
  ['listBranchesSummary', [], {}],
  ['createBranch', [{ name: 'Norte' }], { input: { name: 'Norte' } }],
  ['getBranchInventory', [2], { branchId: 2 }],
  ['setBranchStock', [2, 'uuid-1', 0], { branchId: 2, variantUuid: 'uuid-1', stock: 0 }],
  ['listBranchSales', ['SUC-02', 30], { branchCode: 'SUC-02', limit: 30 }],
  ['exportBranchPackage', ['branch_report', null], { kind: 'branch_report', branchId: null }],
  ['importBranchPackageData', ['QUJD'], { base64Data: 'QUJD' }],
];

const wrappers = commands as unknown as Record<string, Wrapper>;

describe('command layer', () => {
  let core: FakeCore;
  beforeEach(() => {
    core = installFakeCore(new Proxy({}, { get: () => () => null }) as Record<string, () => null>);
  });

  it.each(CASES)('%s(%j) sends %j', async (name, given, args) => {
    const cmd = commandOf.get(name);
    expect(cmd, `${name} names no declared command`).toBeDefined();
    await wrappers[name](...(given as never[]));
    expect(core.calls).toEqual([{ cmd, args }]);
    // Only declared keys are sent.
    const declared: readonly string[] = COMMAND_ARG_KEYS[cmd!];
    for (const key of Object.keys(args)) expect(declared).toContain(key);
  });

  // The count itself is pinned once, against the core's table.
  it('covers every command of the table, one wrapper each, named after the command', () => {
    const wrapperNames = Object.keys(wrappers).filter((k) => k !== 'invokeCommand' && k !== 'errorText');
    expect(DECLARED.length).toBeGreaterThan(0);
    expect(new Set(wrapperNames)).toEqual(new Set(DECLARED.map(camel)));
    expect(new Set(CASES.map(([name]) => name))).toEqual(new Set(wrapperNames));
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

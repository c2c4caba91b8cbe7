// The records the page exchanges with the core, field names exactly as the
// core writes and reads them (snake_case). Types only: nothing here runs.
// The records the core declares come from records.generated.ts (`make
// page-types`); this file adds the narrow literal types they name and the
// records of parts still to come.
export * from './records.generated';

export type UserRole = 'owner' | 'supervisor' | 'cashier' | 'seller';

// ---- Catalogue and stock ----

export type WholesaleMode = 'none' | 'unit' | 'pack';

// ---- Expenses ----

export type CurrencyCode = 'USD' | 'VES';

// ---- Sales ----

export type PaymentMethod =
  | 'efectivo_usd'
  | 'efectivo_bs'
  | 'pago_movil'
  | 'punto_venta'
  | 'binance'
  | 'cashea_financiado';

// ---- Analytics ----

// ---- Cash registers ----

// ---- Backups, documents and printers ----

// ---- Local network ----

export type NetworkMode = 'standalone' | 'cloud_sync' | 'server_host' | 'client_terminal';

// LocalNetworkConfig, ServerHealthDto and NetworkStatusDto come from
// records.generated.ts.

// ---- Branches ----

export type BranchPackageKind = 'branch_init' | 'catalog_update' | 'branch_report';


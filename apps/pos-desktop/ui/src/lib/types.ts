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

/** The argument object of `configure_client_connection_on_login`, sent as is. */
export interface ClientConnectionArgs {
  serverHost: string;
  serverPort: number;
  terminalName: string;
  pairingKey: string;
  revertToStandalone: boolean;
}

// ---- Branches ----

export type BranchPackageKind = 'branch_init' | 'catalog_update' | 'branch_report';


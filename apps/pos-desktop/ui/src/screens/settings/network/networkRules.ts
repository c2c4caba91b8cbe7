// The network section's names and small readers, pure so they are tested as
// tables: the role labels, a typed port, the open registers' count and the
// service's buttons with their notices.

import type { NetworkMode, NetworkStatusDto } from '../../../lib/types';

export const NETWORK_MODE_LABELS: Readonly<Record<NetworkMode, string>> = {
  standalone: 'Caja Independiente',
  cloud_sync: 'Independiente con Nube',
  server_host: 'Caja Principal (Servidor)',
  client_terminal: 'Caja Secundaria (Cliente)',
};

export const NETWORK_MODES: readonly NetworkMode[] = ['standalone', 'cloud_sync', 'server_host', 'client_terminal'];

/** The port a secondary register tries when none is typed. */
export const DEFAULT_LAN_PORT = 17890;

/** A port typed in a field: whole numbers 0 to 65535 (0 means the default); anything else is 0. */
export function portFromText(text: string): number {
  const t = text.trim();
  if (!/^\d{1,5}$/.test(t)) return 0;
  const n = Number(t);
  return n <= 65535 ? n : 0;
}

/** "1 caja abierta", "3 cajas abiertas". */
export function openRegistersText(count: number): string {
  return count === 1 ? '1 caja abierta' : `${count} cajas abiertas`;
}

/** Whether the saved role works with a main register (this one or another). */
export const usesMainRegister = (mode: NetworkMode): boolean => mode === 'server_host' || mode === 'client_terminal';

/** The "Caja Principal" tile: who answers, else whether one should. */
export function mainRegisterText(status: NetworkStatusDto): string {
  const health = status.connected_health;
  if (health) return `${health.store_name} · ${openRegistersText(health.open_registers_count)}`;
  return usesMainRegister(status.config.mode) ? 'Sin respuesta' : 'No aplica';
}

export type ServiceAction = 'start' | 'restart' | 'stop';

export const SERVICE_ACTIONS: readonly ServiceAction[] = ['start', 'restart', 'stop'];

export const SERVICE_LABELS: Readonly<Record<ServiceAction, string>> = {
  start: 'Iniciar Servicio',
  restart: 'Reiniciar Servicio',
  stop: 'Detener Servicio',
};

export const SERVICE_DONE: Readonly<Record<ServiceAction, string>> = {
  start: 'Servicio de Caja Principal iniciado',
  restart: 'Servicio de Caja Principal reiniciado',
  stop: 'Servicio de Caja Principal detenido',
};

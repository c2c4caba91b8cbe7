// Pre-filled values of the sync forms (login and settings). The default
// endpoint is the Wi-Fi hub of this same machine on its default port, so a
// fresh form never points at anybody else's server.

export const DEFAULT_SYNC_URL = 'http://127.0.0.1:8787';
export const SYNC_URL_EXAMPLE = 'https://mi-tienda.workers.dev';

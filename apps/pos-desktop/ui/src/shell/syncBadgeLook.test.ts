import { describe, expect, it } from 'vitest';
import { CLOUD_OFF } from '../test/fixtures';
import { syncBadgeLook, syncIsOn } from './syncBadgeLook';

const on = { ...CLOUD_OFF, enabled: true, store_code: 'STR-AB12CD' };

describe('sync badge', () => {
  it.each([
    ['no status', null, false],
    ['both links off', CLOUD_OFF, false],
    ['cloud sync on', on, true],
    ['only the branch link on', { ...CLOUD_OFF, branch_hub_enabled: true }, true],
  ])('is shown with %s: %s', (_, status, expected) => {
    expect(syncIsOn(status)).toBe(expected);
  });

  it.each([
    ['3 pending, no error', { pending_outbox_count: 3 }, false, 'Sync (3)', '3', true, 'Sincronización Nube (STR-AB12CD)'],
    [
      '0 pending and an error',
      { last_error: 'Sin conexión al servidor Nube: timeout' },
      false,
      'Offline',
      '',
      true,
      'Modo Offline (0 pendientes): Sin conexión al servidor Nube: timeout',
    ],
    ['0 pending, no error', {}, false, 'Wi-Fi', '', false, 'Sincronización Nube (STR-AB12CD)'],
    ['an empty error text', { last_error: '' }, false, 'Wi-Fi', '', false, 'Sincronización Nube (STR-AB12CD)'],
    ['a round running', { pending_outbox_count: 2, last_error: 'x' }, true, 'Sincronizando...', '2', true, 'Modo Offline (2 pendientes): x'],
    [
      'a branch link only (no store code)',
      { enabled: false, store_code: '', branch_hub_enabled: true, branch_hub_code: 'STR-HQ0001' },
      false,
      'Wi-Fi',
      '',
      false,
      'Sincronización Nube (STR-HQ0001)',
    ],
  ])('with %s', (_, patch, syncing, label, shortLabel, amber, tooltip) => {
    expect(syncBadgeLook({ ...on, ...patch }, syncing)).toEqual({ label, shortLabel, amber, tooltip });
  });
});

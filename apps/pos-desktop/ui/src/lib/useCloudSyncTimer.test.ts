import { renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CLOUD_SYNC_INTERVAL_MS, useCloudSyncTimer, type CloudSyncSwitches } from './useCloudSyncTimer';

interface Props {
  userId: number | null;
  cloud: CloudSyncSwitches | null;
  tick: () => void;
}

const ON = { enabled: true, branch_hub_enabled: false };
const HUB_ONLY = { enabled: false, branch_hub_enabled: true };
const BOTH = { enabled: true, branch_hub_enabled: true };
const OFF = { enabled: false, branch_hub_enabled: false };

function mount(userId: number | null, cloud: CloudSyncSwitches | null) {
  const tick = vi.fn();
  const hook = renderHook((p: Props) => useCloudSyncTimer(p.userId, p.cloud, p.tick), {
    initialProps: { userId, cloud, tick },
  });
  return { tick, hook };
}

describe('useCloudSyncTimer', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    ['nobody logged in, cloud sync on', null, ON, 0],
    ['a user, no cloud status', 7, null, 0],
    ['a user, both switches off', 7, OFF, 0],
    ['a user, cloud sync on', 7, ON, 3],
    ['a user, only the branch hub on', 7, HUB_ONLY, 3],
    ['a user, both on (one timer, not two)', 7, BOTH, 3],
  ])('%s: %i ticks in 90 s', (_, userId, cloud, ticks) => {
    const { tick } = mount(userId, cloud);
    vi.advanceTimersByTime(3 * CLOUD_SYNC_INTERVAL_MS);
    expect(tick).toHaveBeenCalledTimes(ticks);
  });

  it('the first tick comes a whole interval after the start', () => {
    const { tick } = mount(7, ON);
    vi.advanceTimersByTime(CLOUD_SYNC_INTERVAL_MS - 1);
    expect(tick).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(tick).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['another user logs in', { userId: 8, cloud: ON }],
    ['the branch hub is switched on too', { userId: 7, cloud: BOTH }],
    ['cloud sync is switched off while the hub goes on', { userId: 7, cloud: HUB_ONLY }],
  ])('starts afresh when %s', (_, next) => {
    const { tick, hook } = mount(7, ON);
    vi.advanceTimersByTime(20_000);
    hook.rerender({ ...next, tick });
    vi.advanceTimersByTime(CLOUD_SYNC_INTERVAL_MS - 1);
    expect(tick).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(tick).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['the user logs out', { userId: null, cloud: ON }],
    ['both switches go off', { userId: 7, cloud: OFF }],
  ])('stops when %s', (_, next) => {
    const { tick, hook } = mount(7, ON);
    hook.rerender({ ...next, tick });
    vi.advanceTimersByTime(3 * CLOUD_SYNC_INTERVAL_MS);
    expect(tick).not.toHaveBeenCalled();
  });

  it('a new status with the same switches, or a new callback, keeps the running timer and calls the latest callback', () => {
    const { tick, hook } = mount(7, ON);
    vi.advanceTimersByTime(20_000);
    const later = vi.fn();
    hook.rerender({ userId: 7, cloud: { ...ON }, tick: later });
    vi.advanceTimersByTime(10_000);
    expect(tick).not.toHaveBeenCalled();
    expect(later).toHaveBeenCalledTimes(1);
  });
});

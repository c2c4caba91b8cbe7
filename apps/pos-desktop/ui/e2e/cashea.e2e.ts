// The Cashea receivables screen against the real program: a receivable left
// by a Cashea sale is settled with its bank reference; a cancelled prompt
// changes nothing. Outcomes are read back from the core.
import { describe, expect } from 'vitest';
import { patchSettings } from './counterSetup';
import { goTo, keepShots, makeSale, readyStore } from './cashSetup';
import { e2e } from './harness';
import { invoke } from './steps';

interface Receivable {
  id: number;
  ticket_number: string;
  financed_usd: number;
  expected_net_usd: number;
  status: string;
  settlement_note: string;
}

describe('cashea receivables', () => {
  e2e('a receivable is settled with its reference; a cancelled prompt changes nothing', async ({ page }) => {
    await readyStore(page);
    await patchSettings(page, { enable_cashea: true, cashea_default_mdr_pct: 8 });
    await invoke(page, 'open_register', { openingUsd: 0, openingBs: 0 });
    // $25 jean: $5 down payment in cash, $20 financed by Cashea
    const first = await makeSale(
      page,
      ['JEAN-28'],
      [
        { method: 'efectivo_usd', currency: 'USD', amount: 5 },
        { method: 'cashea_financiado', currency: 'USD', amount: 20 },
      ],
      'CSH-1001',
    );
    const second = await makeSale(page, ['CART-U'], [{ method: 'cashea_financiado', currency: 'USD', amount: 40 }], 'CSH-1002');
    const before = (await invoke(page, 'list_cashea_receivables')) as Receivable[];
    expect(before.map((r) => [r.ticket_number, r.financed_usd, r.status])).toEqual([
      [second.ticket_number, 40, 'pending'],
      [first.ticket_number, 20, 'pending'],
    ]);

    await page.reload();
    await goTo(page, 'Cashea');
    const table = page.getByRole('table', { name: 'Cuentas por Cobrar Cashea' });
    const row = table.getByRole('row').filter({ hasText: first.ticket_number });
    await row.getByText('CSH-1001').waitFor();
    await page.getByText('Por Cobrar Bruto Cashea').waitFor();
    await expect.poll(() => page.locator('.cashea-total').first().innerText()).toContain('$60,00');
    await keepShots(page, 'cashea-pending');

    await row.getByRole('button', { name: 'Marcar Liquidado' }).click();
    const prompt = page.getByRole('dialog');
    const note = prompt.getByLabel('Referencia de transferencia o nota de conciliación Cashea:');
    await expect.poll(() => note.inputValue()).toBe('Depositado en banco');
    await prompt.getByRole('button', { name: 'Cancelar' }).click();
    await prompt.waitFor({ state: 'detached' });
    const unchanged = (await invoke(page, 'list_cashea_receivables')) as Receivable[];
    expect(unchanged.every((r) => r.status === 'pending')).toBe(true);
    await expect.poll(() => row.getByRole('button', { name: 'Marcar Liquidado' }).count()).toBe(1);

    await row.getByRole('button', { name: 'Marcar Liquidado' }).click();
    await note.fill('Transferencia Banesco #778812');
    await prompt.getByRole('button', { name: 'Marcar Liquidado' }).click();
    await row.getByText('Transferencia Banesco #778812').waitFor();
    await row.getByText('Liquidado', { exact: true }).waitFor();

    const after = (await invoke(page, 'list_cashea_receivables')) as Receivable[];
    const settled = after.find((r) => r.ticket_number === first.ticket_number);
    expect(settled).toMatchObject({ status: 'settled', settlement_note: 'Transferencia Banesco #778812' });
    expect(after.find((r) => r.ticket_number === second.ticket_number)?.status).toBe('pending');
    await expect.poll(() => page.locator('.cashea-total').nth(2).innerText()).toContain(`$${settled!.expected_net_usd.toFixed(2).replace('.', ',')}`);
    await keepShots(page, 'cashea-settled');
  });
});

import { describe, expect, it } from 'vitest';
import type { BranchInventoryItemDto, BranchSummaryDto } from '../../lib/types';
import {
  belongsTo,
  chooseBranch,
  filterInventory,
  lastReportText,
  localBranchOf,
  placeLine,
  readStockText,
  stockEdited,
  variantText,
} from './branchRules';

const branch = (id: number, code: string, is_local = false): BranchSummaryDto => ({
  id,
  branch_uuid: `uuid-${code}`,
  code,
  name: code,
  sync_secret: '',
  created_at: '2024-04-01T12:00:00Z',
  city: '',
  address: '',
  is_local,
  last_import_at: null,
  today_sales_count: 0,
  today_sales_usd: 0,
  open_registers_count: 0,
  total_units_stock: 0,
});

const item = (sku: string, product_name: string, category: string): BranchInventoryItemDto => ({
  variant_uuid: `uuid-${sku}`,
  updated_at: '2024-05-01T14:30:59Z',
  product_name,
  category,
  sku,
  size: '',
  color: '',
  price_list1_usd: 10,
  stock: 0,
});

describe('branch rules', () => {
  it.each([
    ['the one marked local', [branch(1, 'SUC-02'), branch(2, 'SUC-01', true)], 'SUC-01'],
    ['the first when none is marked', [branch(4, 'SUC-04'), branch(5, 'SUC-05')], 'SUC-04'],
    ['none without branches', [], null],
  ] as [string, BranchSummaryDto[], string | null][])('the local branch is %s', (_, list, code) => {
    expect(localBranchOf(list)?.code ?? null).toBe(code);
  });

  it.each([
    ['', 'SUC-01', true],
    [null, 'SUC-01', true],
    ['SUC-01', 'SUC-01', true],
    ['', 'SUC-02', false],
    ['SUC-02', 'SUC-02', true],
    ['SUC-02', 'SUC-01', false],
  ])('a register of %j belongs to %s: %s', (registerCode, code, expected) => {
    expect(belongsTo(registerCode, code)).toBe(expected);
  });

  const list = [branch(1, 'SUC-01', true), branch(2, 'SUC-02'), branch(3, 'SUC-03')];
  it.each([
    ['a preferred code that is found', { preferredCode: 'SUC-03', preferredId: 2, currentId: 1 }, 3],
    ['the preferred id when the code is not found', { preferredCode: 'SUC-09', preferredId: 2, currentId: 1 }, 2],
    ['the current selection when still listed', { preferredId: 99, currentId: 3 }, 3],
    ['the first branch when the selection is gone', { currentId: 42 }, 1],
    ['the first branch with nothing asked', {}, 1],
  ])('a load shows %s', (_, choice, id) => {
    expect(chooseBranch(list, choice)?.id).toBe(id);
  });

  it('a load of no branches shows none', () => {
    expect(chooseBranch([], { preferredId: 1 })).toBeNull();
  });

  it.each([
    ['Valencia', 'Av. Bolívar', 'Valencia · Av. Bolívar'],
    ['Valencia', '', 'Valencia'],
    ['', 'Av. Bolívar', 'Av. Bolívar'],
    ['', '  ', ''],
  ])('city %j and address %j make %j', (city, address, line) => {
    expect(placeLine(city, address)).toBe(line);
  });

  it.each([
    // Stored in UTC, shown in the shop's time (Caracas, UTC-4).
    ['2024-05-01T14:30:59Z', 'Último reporte: 01/05/2024 10:30'],
    ['2024-05-01T14:30:59.123-04:00', 'Último reporte: 01/05/2024 14:30'],
    [null, ''],
    ['', ''],
  ])('a last import of %j reads %j', (at, text) => {
    expect(lastReportText(at)).toBe(text);
  });

  it.each([
    ['M', 'Negro', 'M · Negro'],
    ['M', '', 'M'],
    ['', 'Azul', 'Azul'],
    ['', '', 'Única'],
  ])('size %j and colour %j read %j', (size, color, text) => {
    expect(variantText(size, color)).toBe(text);
  });

  it('the search keeps rows whose name, SKU or category holds the trimmed lower-cased text', () => {
    const rows = [item('JEAN-28', 'Jean Slim', 'Pantalones'), item('FRANE-M', 'Franela', 'Camisas'), item('GOR-1', 'Gorra', 'Accesorios')];
    const skus = (search: string) => filterInventory(rows, search).map((r) => r.sku);
    expect(skus('  JEAN ')).toEqual(['JEAN-28']);
    expect(skus('frane-m')).toEqual(['FRANE-M']);
    expect(skus('accesorios')).toEqual(['GOR-1']);
    expect(skus('   ')).toEqual(['JEAN-28', 'FRANE-M', 'GOR-1']);
    expect(skus('zapato')).toEqual([]);
  });

  it.each([
    ['7', 7],
    ['7.9', 7],
    ['0', 0],
    [' 12', 12],
    ['', null],
    ['abc', null],
    ['-1', null],
  ])('a typed stock of %j is read as %j', (text, value) => {
    expect(readStockText(text)).toBe(value);
  });

  it.each([
    ['5', 5, false],
    ['6', 5, true],
    ['5.4', 5, false],
    ['', 5, true],
    [undefined, 0, false],
    [undefined, 3, true],
  ])('a box holding %j against a loaded %d is edited: %s', (text, loaded, edited) => {
    expect(stockEdited(text, loaded)).toBe(edited);
  });
});

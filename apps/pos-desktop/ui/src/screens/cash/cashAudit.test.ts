import { describe, expect, it } from 'vitest';
import { formatBs, formatUsd } from '../../lib/format';
import { SHORT_LIMIT_BS, SHORT_LIMIT_USD, cashDifference, layawayPart, registerPlace } from './cashAudit';

describe('cashDifference', () => {
  it.each([
    ['dollars short', 95, 100, SHORT_LIMIT_USD, '-5,00', true],
    ['dollars over', 100.04, 100, SHORT_LIMIT_USD, '+0,04', false],
    ['dollars exact', 100, 100, SHORT_LIMIT_USD, '+0,00', false],
    ['five cents short is tolerated', 99.95, 100, SHORT_LIMIT_USD, '-0,05', false],
    ['six cents short is red', 99.94, 100, SHORT_LIMIT_USD, '-0,06', true],
    ['half a bolivar short is not red', 999.5, 1000, SHORT_LIMIT_BS, '-0,50', false],
    ['two bolivars short', 998, 1000, SHORT_LIMIT_BS, '-2,00', true],
    ['thousands grouped', 1500, 0, SHORT_LIMIT_BS, '+1.500,00', false],
  ])('%s', (_, declared, expected, limit, text, short) => {
    expect(cashDifference(declared, expected, limit)).toEqual({ text, short });
  });
});

describe('registerPlace', () => {
  it.each([
    ['SUC-01', 'Caja #1', 'SUC-01 · Caja #1'],
    ['', 'Caja #1', 'Caja #1'],
  ])('%j + %j', (branch, terminal, expected) => {
    expect(registerPlace(branch, terminal)).toBe(expected);
  });
});

describe('layawayPart', () => {
  it.each([
    ['a dollar deposit', 20, formatUsd, 'Abonos de apartados: $20,00'],
    ['bolivars grouped', 1250.5, formatBs, 'Abonos de apartados: Bs. 1.250,50'],
    ['none', 0, formatUsd, null],
    ['under half a cent is none', 0.004, formatBs, null],
  ])('%s', (_, amount, format, expected) => {
    expect(layawayPart(amount, format)).toBe(expected);
  });
});

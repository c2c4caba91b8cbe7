import { describe, expect, it } from 'vitest';
import type { LayawayDto } from '../../lib/types';
import { product, variant } from '../counter/testProducts';
import { currencyOf, exchangeNotice, firstVariantId, paymentHint, paymentPrompt, readPayment, remainingText, variantChoices } from './layaways';

describe('a typed layaway payment', () => {
  it.each([
    ['12,5', 12.5],
    ['12.5', 12.5],
    ['1.234,56', 1234.56],
    [' 20 ', 20],
    ['15 dólares', null], // the one reader takes amounts only
    ['1.500', null], // ambiguous: the dialog shows the hint instead
    ['1.500,00', 1500],
    ['0', null],
    ['0,00', null],
    ['-5', null],
    ['abc', null],
    ['', null],
    ['   ', null],
    [null, null],
  ])('%j sends %j', (answer, amount) => expect(readPayment(answer)).toBe(amount));
});

describe('the layaway and exchange forms', () => {
  const layaway = { remaining_usd: 37.5 } as LayawayDto;

  it('asks with the remaining amount, prefilled as amount fields show it', () => {
    expect(paymentPrompt(layaway)).toBe('Ingrese abono en USD (Pendiente $37,50):');
    expect(remainingText(layaway)).toBe('37,50');
    expect(remainingText({ remaining_usd: 0.1 + 0.2 } as LayawayDto)).toBe('0,30');
    expect(readPayment(remainingText({ remaining_usd: 1500 } as LayawayDto))).toBe(1500);
    expect(paymentHint('1.500')).toBe('Use coma para los decimales: 1.500,00 o 1,5');
    expect(paymentHint('9,00')).toBeNull();
  });

  it('pays pago móvil in bolivars and cash in dollars', () => {
    expect(currencyOf('pago_movil')).toBe('VES');
    expect(currencyOf('efectivo_usd')).toBe('USD');
  });

  it('lists every variant with its stock, and presets the first saved one', () => {
    const p = product({ id: 1, name: 'Jean', variants: [variant({ id: 11, size: '28', color: 'Azul', stock: 2 })] });
    expect(variantChoices([p])).toEqual([
      { id: 11, label: 'Jean — Talla 28 / Azul (Stock: 2)', search: 'jean — talla 28 / azul (stock: 2)\u0001sku-11\u0001' },
    ]);
    expect(firstVariantId([p])).toBe(11);
    expect(firstVariantId([])).toBe(0);
    expect(firstVariantId([product({ id: 2, variants: [{ ...variant({ id: 1 }), id: null }] })])).toBe(0);
  });

  it.each([
    [0, 'Cambio de talla ejecutado sin diferencia'],
    [5, 'Cambio procesado · Dif.: $5,00'],
    [-3.5, 'Cambio procesado · Dif.: $-3,50'],
  ])('an exchange with difference %d says %s', (d, text) => expect(exchangeNotice(d)).toBe(text));
});

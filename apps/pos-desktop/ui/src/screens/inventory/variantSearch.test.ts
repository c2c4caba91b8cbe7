import { describe, expect, it } from 'vitest';
import { product, variant } from '../counter/testProducts';
import { buildVariantIndex, pickOnEnter, searchVariants, variantLabel } from './variantSearch';

const JEAN = product({
  id: 1,
  name: 'Jean Clásico',
  category: 'Pantalones',
  brand: 'Carbu',
  variants: [
    variant({ id: 11, sku: 'JEAN-28', barcode: '7591234567890', size: '28', color: 'Azul' }),
    variant({ id: 12, sku: 'JEAN-30', barcode: null, size: '30', color: 'Azul' }),
  ],
});
// Its name contains the jean's barcode, so that text hits two variants.
const LABEL = product({ id: 2, name: 'Etiqueta 7591234567890', variants: [variant({ id: 21, sku: 'ET-1', size: 'Única', color: '' })] });
const UNSAVED = product({ id: 3, name: 'Borrador', variants: [{ ...variant({ id: 0 }), id: null, sku: 'NUEVO' }] });
const index = buildVariantIndex([JEAN, LABEL, UNSAVED]);
const ids = (text: string, limit?: number) => searchVariants(index, text, limit).map((h) => h.variant.id);

describe('searchVariants', () => {
  it.each([
    ['', [11, 12, 21]],
    ['  PANTAL ', [11, 12]],
    ['carbu', [11, 12]],
    ['jean-30', [12]],
    ['7591234567890', [11, 21]],
    ['azul', [11, 12]],
    ['única', [21]],
    ['borrador', []],
    ['nada', []],
  ])('%j hits %j (saved variants only, in list order)', (text, expected) => expect(ids(text)).toEqual(expected));

  it('never matches across two fields, and stops at the limit', () => {
    expect(ids('28azul')).toEqual([]);
    expect(ids('', 2)).toEqual([11, 12]);
    expect(ids('azul', 1)).toEqual([11]);
  });
});

describe('pickOnEnter', () => {
  it.each([
    ['a barcode also found in another name picks its variant', '7591234567890', 11],
    ['a SKU in any case', 'jean-30', 12],
    ['the only hit of a text', 'etiqueta', 21],
  ])('%s', (_, text, expected) => expect(pickOnEnter(index, text)?.variant.id).toBe(expected));

  it('picks nothing for several hits without an exact code, or for a blank text', () => {
    expect(pickOnEnter(index, 'azul')).toBeNull();
    expect(pickOnEnter(index, '   ')).toBeNull();
    expect(pickOnEnter(index, 'nada')).toBeNull();
  });
});

it.each([
  ['M', 'Negro', 'M / Negro'],
  ['M', '', 'M'],
  ['', 'Rojo', 'Rojo'],
  ['', '', 'Única'],
])('variantLabel(%j, %j) is %j', (size, color, label) => expect(variantLabel(variant({ id: 1, size, color }))).toBe(label));

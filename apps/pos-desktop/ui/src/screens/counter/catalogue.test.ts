import { describe, expect, it } from 'vitest';
import {
  ALL_CATEGORIES,
  availableUnits,
  buildCatalogueIndex,
  cardVariantLabel,
  categoryTabs,
  filterProducts,
  findByCode,
  isDefaultVariant,
  suggestionVariantLabel,
  tabLabel,
} from './catalogue';
import { product, variant } from './testProducts';

const jean = product({
  id: 1,
  name: 'Jean Clásico',
  brand: 'Carbu',
  category: 'Pantalones',
  variants: [
    variant({ id: 11, sku: 'JEAN-28', barcode: '7591234567890', size: '28', color: 'Azul' }),
    variant({ id: 12, sku: 'JEAN-30', barcode: 'ABC123XYZ', size: '30', color: 'Azul', stock: -2 }),
  ],
});
const shirt = product({
  id: 2,
  name: 'Camisa Lino',
  brand: 'Sur',
  category: '',
  variants: [variant({ id: 21, sku: '7591234567890', size: 'M', color: 'Blanco' }), variant({ id: 22, sku: 'CAM-L', size: 'L', color: 'Negro' })],
});
const hidden = product({ id: 3, name: 'Vieja', active: false, variants: [variant({ id: 31, sku: 'OLD-1' })] });
const index = buildCatalogueIndex([jean, shirt, hidden]);

describe('catalogue', () => {
  it('keeps only active products, in the order received', () => {
    expect(index.products.map((p) => p.id)).toEqual([1, 2]);
  });

  it.each([
    ['the whole barcode', '7591234567890', 11],
    ['a barcode stored in upper case, scanned in lower case', 'abc123xyz', 12],
    ['a SKU, any case, trimmed', '  cam-l ', 22],
    ['a part of a code', '759123456789', null],
    ['an inactive product', 'OLD-1', null],
    ['an empty code', '   ', null],
  ])('finds a variant by %s', (_name, code, expected) => {
    expect(findByCode(index, code)?.variant.id ?? null).toBe(expected);
  });

  it('the first variant in catalogue order wins when a barcode and a later SKU are the same text', () => {
    expect(findByCode(index, '7591234567890')?.variant.id).toBe(11);
  });

  it.each([
    ['everything', ALL_CATEGORIES, '', [1, 2]],
    ['a category, exactly', 'Pantalones', '', [1]],
    ['a name, any case', ALL_CATEGORIES, '  LINO ', [2]],
    ['a brand', ALL_CATEGORIES, 'carbu', [1]],
    ['a size or colour of a variant', ALL_CATEGORIES, 'negro', [2]],
    ['a barcode', ALL_CATEGORIES, '4567890', [1, 2]],
    ['category and text together', 'Pantalones', 'lino', []],
    ['text across two fields never matches', ALL_CATEGORIES, 'clásicocarbu', []],
  ])('filters by %s', (_name, category, search, ids) => {
    expect(filterProducts(index, category, search).map((p) => p.id)).toEqual(ids);
  });

  it('builds the tabs from "Todas", the loaded categories and then the products\' own, "General" for none, at most 10', () => {
    expect(categoryTabs(['Blusas', 'Pantalones'], index.products)).toEqual([ALL_CATEGORIES, 'Blusas', 'Pantalones', 'General']);
    const twelve = Array.from({ length: 12 }, (_, i) => `Cat ${i + 1}`);
    const tabs = categoryTabs(twelve, []);
    expect(tabs).toHaveLength(10);
    expect(tabs.map(tabLabel).slice(0, 2)).toEqual(['Todo', 'Cat 1']);
    expect(tabs.at(-1)).toBe('Cat 9');
  });

  it('names variants as the cards and suggestions do', () => {
    expect(cardVariantLabel(jean, jean.variants[0])).toBe('Talla 28');
    expect(cardVariantLabel(shirt, shirt.variants[0])).toBe('M · Blanco');
    expect(suggestionVariantLabel(jean, jean.variants[1])).toBe('30 (-2)');
    const single = product({ id: 9, variants: [variant({ id: 91, size: 'Unica', color: 'Estándar', stock: 4 })] });
    expect(isDefaultVariant(single.variants[0])).toBe(true);
    expect(suggestionVariantLabel(single, single.variants[0])).toBe('+ Agregar (4 disp.)');
    expect(availableUnits(jean)).toBe(5); // a negative stock counts as 0
  });
});

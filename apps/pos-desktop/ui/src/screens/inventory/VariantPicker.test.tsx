import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';
import { product, variant } from '../counter/testProducts';
import { variantChoices, type VariantChoice } from './layaways';
import { FULL_LIST_LIMIT, MATCH_LIMIT, VariantPicker, pickerChoices } from './VariantPicker';

const SHORT = variantChoices([
  product({
    id: 1,
    name: `<img src=x onerror="alert(1)"> & 'Co'`,
    variants: [variant({ id: 11, size: '28', color: 'Azul', stock: 2 }), variant({ id: 12, sku: 'RARE-1', size: '30', color: 'Rojo' })],
  }),
]);

// A catalogue above the full-list limit: garment n in one size, SKU "S-n".
const LONG: VariantChoice[] = variantChoices(
  Array.from({ length: FULL_LIST_LIMIT + 500 }, (_, n) =>
    product({ id: n + 1, name: `Prenda ${n}`, variants: [variant({ id: n + 1, sku: `S-${n}`, barcode: `20000${n}` })] }),
  ),
);

describe('pickerChoices', () => {
  it.each([
    ['a short list whole, whatever is typed', SHORT, 'nada', 0, [11, 12]],
    ['a long list: the first matches only', LONG, '', 0, LONG.slice(0, MATCH_LIMIT).map((c) => c.id)],
    ['a long list searched by SKU', LONG, 's-2499', 0, [2500]],
    ['a long list searched by barcode', LONG, '200001234', 0, [1235]],
    ['the chosen variant stays listed first', LONG, 's-2499', 7, [7, 2500]],
  ])('%s', (_, choices, query, chosen, ids) => {
    expect(pickerChoices(choices, query, chosen).map((c) => c.id)).toEqual(ids);
  });
});

function Picker({ choices }: { choices: readonly VariantChoice[] }) {
  const [value, setValue] = useState(0);
  return (
    <>
      <VariantPicker label="Prenda" choices={choices} leading="Seleccione..." value={value} onValueChange={setValue} />
      <output aria-label="Elegida">{value}</output>
    </>
  );
}

describe('VariantPicker', () => {
  it('lists the variants as text after the leading choice and hands the chosen id back as a number', async () => {
    const user = userEvent.setup();
    render(<Picker choices={SHORT} />);
    expect(screen.queryByRole('searchbox')).not.toBeInTheDocument();
    const select = screen.getByLabelText('Prenda') as HTMLSelectElement;
    expect([...select.options].map((o) => [o.value, o.text])).toEqual([
      ['0', 'Seleccione...'],
      ['11', `<img src=x onerror="alert(1)"> & 'Co' — Talla 28 / Azul (Stock: 2)`],
      ['12', `<img src=x onerror="alert(1)"> & 'Co' — Talla 30 / Rojo (Stock: 5)`],
    ]);
    expect(select.querySelector('img')).toBeNull();
    await user.selectOptions(select, '12');
    expect(screen.getByLabelText('Elegida')).toHaveTextContent('12');
  });

  it('searches a long catalogue and keeps the chosen variant', async () => {
    const user = userEvent.setup();
    render(<Picker choices={LONG} />);
    const select = screen.getByLabelText('Prenda') as HTMLSelectElement;
    expect(select.options).toHaveLength(1 + MATCH_LIMIT);
    expect(screen.getByText(`${MATCH_LIMIT} de ${LONG.length} prendas en la lista; escriba para buscar otra.`)).toBeInTheDocument();
    await user.type(screen.getByRole('searchbox', { name: 'Buscar: Prenda' }), 's-2300');
    expect([...select.options].map((o) => o.value)).toEqual(['0', '2301']);
    await user.selectOptions(select, '2301');
    await user.clear(screen.getByRole('searchbox'));
    await user.type(screen.getByRole('searchbox'), 'prenda 1');
    expect(select.value).toBe('2301');
    expect(select.options[1].value).toBe('2301');
  });
});

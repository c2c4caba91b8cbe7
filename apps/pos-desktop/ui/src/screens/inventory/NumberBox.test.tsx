import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';
import { readLabelQty } from './labelQueue';
import { NumberBox, intOr } from './NumberBox';
import { readQty } from './restock';

function Box({ initial, read, blankZero = false }: { initial: number; read: (t: string) => number; blankZero?: boolean }) {
  const [value, setValue] = useState(initial);
  return (
    <>
      <NumberBox aria-label="Cantidad" value={value} read={read} blankZero={blankZero} onValueChange={setValue} />
      <output aria-label="Valor">{value}</output>
      <button type="button" onClick={() => setValue((v) => v + 1)}>
        +
      </button>
    </>
  );
}

describe('NumberBox', () => {
  it.each([
    ['a cleared box stays empty on its fallback, then takes the new number', 1, intOr(1), false, '{Backspace}3', '3', 3],
    ['an emptied box holds its fallback', 3, intOr(3), false, '{Backspace}', '', 3],
    ['a clamped entry shows the value held', 12, readLabelQty, false, '{Backspace}{Backspace}9999', '500', 500],
    ['a box that shows 0 as empty reads 0', 4, readQty, true, '{Backspace}', '', 0],
  ])('%s', async (_, initial, read, blankZero, keys, text, value) => {
    const user = userEvent.setup();
    render(<Box initial={initial} read={read} blankZero={blankZero} />);
    const box = screen.getByLabelText('Cantidad');
    await user.click(box);
    await user.keyboard('{End}');
    await user.keyboard(keys);
    expect(box).toHaveValue(text === '' ? null : Number(text));
    expect(screen.getByLabelText('Valor')).toHaveTextContent(String(value));
  });

  it('selects its text on focus and follows a value changed from outside', async () => {
    const user = userEvent.setup();
    render(<Box initial={0} read={readQty} blankZero />);
    const box = screen.getByLabelText('Cantidad') as HTMLInputElement;
    expect(box).toHaveValue(null);
    await user.click(screen.getByRole('button', { name: '+' }));
    expect(box).toHaveValue(1);
    await user.click(box);
    await user.keyboard('7');
    expect(box).toHaveValue(7);
  });
});

import { configure, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { ProductWithVariantsDto } from '../../lib/types';
import { product, variant } from '../counter/testProducts';
import { withLoadedStock } from './inventoryLists';
import { BAG, JEAN, dialog, inDialog, reloads, startInventory, tab } from './inventoryTestKit';

// Whole forms are played through the page here; a busy machine may need longer than the defaults.
configure({ asyncUtilTimeout: 5000 });

const sentRecord = (core: ReturnType<typeof startInventory>['core'], n = 0) =>
  core.argsOf('save_product_with_variants')[n] as { input: ProductWithVariantsDto; autoBarcode: boolean };

describe('InventoryScreen frame and catalogue', { timeout: 30_000 }, () => {
  it('loads its lists once, shows the eight subtabs and the catalogue rows', async () => {
    const { core } = startInventory({}, { props: { enableDualPrice: true } });
    await screen.findByText('Jean Clásico');
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual([
      'Catálogo',
      'Ingreso de Mercancía',
      'Precios al Mayor',
      'Etiquetas',
      'Categorías',
      'Cambios de Talla',
      'Apartados / Abonos',
      'Kardex',
    ]);
    expect(core.argsOf('get_kardex')).toEqual([{ limit: 250 }]);
    expect(core.argsOf('list_recent_sales')).toEqual([{ limit: 30 }]);
    await reloads(core, 1);

    const table = screen.getByRole('table', { name: 'Catálogo de productos' });
    expect(within(table).getAllByRole('columnheader').map((h) => h.textContent)).toEqual([
      'Modelo / Prenda',
      'Precios Detal & Mayor',
      'Tallas, Colores y Stock',
      'Acción',
    ]);
    const bag = within(table).getByText('Cartera').closest('tr') as HTMLElement;
    expect(bag).toHaveTextContent('Accesorios · Sin marca · Costo $0,00');
    expect(bag).toHaveTextContent('$40,00 BCV');
    expect(bag).toHaveTextContent('/ $35,00 Divisas');
    expect(bag).toHaveTextContent('SKU-0003 · 7590000000011');
    const jean = within(table).getByText('Jean Clásico').closest('tr') as HTMLElement;
    expect(within(jean).getByText('Stock: 1')).toHaveClass('stock-low');
    expect(within(jean).getByText('Stock: 4')).not.toHaveClass('stock-low');
  });

  it('opens the spreadsheet import from its header button', async () => {
    const { user } = startInventory();
    await screen.findByText('Cartera');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Importar Excel / CSV' }));
    expect(await screen.findByRole('dialog', { name: 'Importación Masiva desde Excel o CSV' })).toBeInTheDocument();
  });

  it('shows the empty catalogue row', async () => {
    startInventory({}, { products: [] });
    expect(await screen.findByText('Aún no ha cargado productos. Pulse "Nuevo Producto / Tallas".')).toBeInTheDocument();
  });

  it('starts on the subtab the shell asks for, follows its later requests, and reports only its two', async () => {
    const { user, onSubtabChanged, view } = startInventory({}, { props: { requestedSubtab: 'restock' } });
    expect(tab('Ingreso de Mercancía')).toHaveAttribute('aria-selected', 'true');
    expect(screen.queryByRole('button', { name: '+ Ingresar Mercancía' })).not.toBeInTheDocument();

    await user.click(tab('Kardex'));
    await user.click(tab('Catálogo'));
    expect(onSubtabChanged.mock.calls).toEqual([['catalog']]);
    await user.click(screen.getByRole('button', { name: '+ Ingresar Mercancía' }));
    expect(onSubtabChanged.mock.calls).toEqual([['catalog'], ['restock']]);

    await user.click(tab('Etiquetas'));
    const { InventoryScreen } = await import('./InventoryScreen');
    const { ToastProvider } = await import('../../lib/toast');
    view.rerender(
      <ToastProvider>
        <InventoryScreen enableDualPrice={false} requestedSubtab="catalog" onSubtabChanged={onSubtabChanged} />
      </ToastProvider>,
    );
    expect(tab('Catálogo')).toHaveAttribute('aria-selected', 'true');
  });
});

describe('ProductEditorDialog', { timeout: 30_000 }, () => {
  it('opens a new product on the core\'s next SKU, first category and automatic codes', async () => {
    const { user } = startInventory();
    await screen.findByText('Jean Clásico');
    await user.click(screen.getByRole('button', { name: '+ Nuevo Producto' }));
    expect(await screen.findByRole('dialog', { name: 'Nuevo Producto' })).toBeInTheDocument();
    expect(inDialog().getByLabelText('Categoría')).toHaveValue('Accesorios');
    expect(inDialog().getByLabelText('SKU / Código (Auto-generado)')).toHaveValue('SKU-0008');
    expect(inDialog().getByLabelText('Cód. Barras (opcional)')).toHaveAttribute('placeholder', 'Se genera EAN-13 al guardar');
    expect(inDialog().getByLabelText('Precio de Venta (Ref. USD / BCV)')).toBeRequired();
    expect(inDialog().getByLabelText('Precio de Venta (Ref. USD / BCV)')).toHaveValue('');
    expect(inDialog().queryByText(/Precio Lista 2/)).not.toBeInTheDocument();
    expect(inDialog().getByRole('checkbox', { name: /Generar código de barras EAN-13/ })).toBeChecked();
  });

  it('falls back to the page\'s own SKU when the core cannot give one', async () => {
    const three = product({ id: 3, variants: [variant({ id: 31 })] });
    const { user } = startInventory(
      {
        get_next_sku: () => {
          throw 'sin conexión';
        },
      },
      { products: [three, { ...JEAN, id: 7 }] },
    );
    await screen.findByText('Jean Clásico');
    await user.click(screen.getByRole('button', { name: '+ Nuevo Producto' }));
    expect(await screen.findByLabelText('SKU / Código (Auto-generado)')).toHaveValue('SKU-0008');
  });

  it('builds sizes in one SKU family, asks for codes excluding the typed ones, and saves the record as edited', async () => {
    let next = 0;
    const codes = ['2000000000015', '2000000000022'];
    const { core, user } = startInventory({
      generate_next_ean13: () => codes[next++],
      save_product_with_variants: () => 9,
      get_next_sku: () => 'SKU-0005',
    });
    await screen.findByText('Jean Clásico');
    await user.click(screen.getByRole('button', { name: '+ Nuevo Producto' }));
    await screen.findByRole('dialog', { name: 'Nuevo Producto' });
    const d = inDialog();
    await user.type(d.getByLabelText('Nombre del Modelo / Prenda'), 'Franela Oversize');
    await user.type(d.getByLabelText('Costo de compra ($) — lo que te sale a ti (opcional)'), '4,5');
    await user.type(d.getByLabelText('Precio de Venta (Ref. USD / BCV)'), '12,5');
    expect(d.getByText('Ganancia: +$8,00')).toBeInTheDocument();

    await user.click(d.getByRole('button', { name: '+ Usar Tallas y Colores' }));
    expect(d.getByLabelText('SKU 1')).toHaveValue('SKU-0005-1');
    await user.click(d.getByRole('button', { name: '+ Agregar Talla' }));
    await user.click(d.getByRole('button', { name: '+ Agregar Talla' }));
    expect([1, 2, 3].map((i) => (d.getByLabelText(`SKU ${i}`) as HTMLInputElement).value)).toEqual([
      'SKU-0005-1',
      'SKU-0005-2',
      'SKU-0005-3',
    ]);
    expect(d.getByLabelText('Stock 2')).toHaveValue(5);
    await user.type(d.getByLabelText('Talla 1'), 'S');
    await user.type(d.getByLabelText('Talla 2'), 'M');
    await user.type(d.getByLabelText('Código de barras 3'), '7591111111111');

    const autos = d.getAllByRole('button', { name: 'Auto' });
    await user.click(autos[0]);
    await waitFor(() => expect(d.getByLabelText('Código de barras 1')).toHaveValue('2000000000015'));
    await user.click(autos[1]);
    await waitFor(() => expect(d.getByLabelText('Código de barras 2')).toHaveValue('2000000000022'));
    expect(core.argsOf('generate_next_ean13')).toEqual([
      { excludeCodes: ['7591111111111'] },
      { excludeCodes: ['2000000000015', '7591111111111'] },
    ]);

    await user.click(d.getAllByRole('button', { name: 'Quitar fila' })[2]);
    await user.click(d.getByRole('button', { name: 'Guardar Producto' }));
    expect(await screen.findByText('Producto nuevo creado y añadido al inventario')).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    const { input, autoBarcode } = sentRecord(core);
    expect(autoBarcode).toBe(true);
    expect(input).toMatchObject({ id: null, name: 'Franela Oversize', cost_usd: 4.5, price_list1_usd: 12.5, price_list2_usd: null });
    expect(input.variants.map((v) => [v.id, v.sku, v.barcode, v.size, v.stock])).toEqual([
      [null, 'SKU-0005-1', '2000000000015', 'S', 0],
      [null, 'SKU-0005-2', '2000000000022', 'M', 5],
    ]);
    await reloads(core, 2);
  });

  it('turning sizes off keeps the first row under its base SKU', async () => {
    const { user } = startInventory({ get_next_sku: () => 'SKU-0005' });
    await screen.findByText('Jean Clásico');
    await user.click(screen.getByRole('button', { name: '+ Nuevo Producto' }));
    await screen.findByRole('dialog');
    await user.click(inDialog().getByRole('button', { name: '+ Usar Tallas y Colores' }));
    await user.click(inDialog().getByRole('button', { name: '+ Agregar Talla' }));
    await user.click(inDialog().getByRole('button', { name: '✓ Con Tallas/Colores' }));
    expect(inDialog().getByLabelText('SKU / Código (Auto-generado)')).toHaveValue('SKU-0005');
    expect(inDialog().queryByLabelText('SKU 2')).not.toBeInTheDocument();
  });

  it('edits a saved product in variant mode with locked stock, and keeps its list-2 price with two prices off', async () => {
    const { core, user } = startInventory({ save_product_with_variants: () => 3 });
    await screen.findByText('Cartera');
    const row = screen.getByText('Jean Clásico').closest('tr') as HTMLElement;
    await user.click(within(row).getByRole('button', { name: 'Editar' }));
    expect(await screen.findByRole('dialog', { name: 'Editar Producto' })).toBeInTheDocument();
    expect(inDialog().getByLabelText('Stock 1')).toBeDisabled();
    expect(inDialog().getByRole('checkbox', { name: /Generar código/ })).not.toBeChecked();
    await user.click(inDialog().getByRole('button', { name: 'Cancelar' }));

    const bagRow = screen.getByText('Cartera').closest('tr') as HTMLElement;
    await user.click(within(bagRow).getByRole('button', { name: 'Editar' }));
    await screen.findByRole('dialog', { name: 'Editar Producto' });
    expect(inDialog().getByLabelText('Stock actual (usar Ingreso de Mercancía)')).toBeDisabled();
    await user.clear(inDialog().getByLabelText('Marca'));
    await user.type(inDialog().getByLabelText('Marca'), 'Cuero Fino');
    await user.click(inDialog().getByRole('button', { name: 'Guardar Producto' }));
    expect(await screen.findByText('Datos del producto actualizados')).toBeInTheDocument();
    // Sent as loaded: the variant carries the stock it was loaded with beside its stock.
    expect(sentRecord(core)).toEqual({ input: { ...withLoadedStock([BAG])[0], brand: 'Cuero Fino' }, autoBarcode: false });
  });

  it('with two prices, a new product sends null list-2 prices unless typed; the core\'s refusal stays in the editor', async () => {
    let calls = 0;
    const { core, user } = startInventory(
      {
        save_product_with_variants: () => {
          calls += 1;
          if (calls === 1) throw 'El SKU SKU-0008 ya existe (UNIQUE constraint failed: product_variants.sku)';
          return 10;
        },
      },
      { props: { enableDualPrice: true } },
    );
    await screen.findByText('Jean Clásico');
    await user.click(screen.getByRole('button', { name: '+ Nuevo Producto' }));
    await screen.findByRole('dialog');
    const d = inDialog();
    await user.type(d.getByLabelText('Nombre del Modelo / Prenda'), 'Gorra');
    await user.type(d.getByLabelText('Precio Regular Lista 1 (BCV $)'), '8');
    await user.selectOptions(d.getByLabelText('Modalidad al Mayor'), 'pack');
    expect(d.getByLabelText('Cant. Combo')).toHaveValue(3);
    expect(d.getByLabelText('Total Combo BCV ($)')).toHaveValue('');
    expect(d.getByLabelText('Total Combo 100% Divisas ($) — opcional')).toBeInTheDocument();
    await user.type(d.getByLabelText('Total Combo BCV ($)'), '21');
    await user.click(d.getByRole('button', { name: 'Guardar Producto' }));
    expect(await d.findByRole('alert')).toHaveTextContent('El SKU SKU-0008 ya existe');
    expect(dialog()).toBeInTheDocument();
    expect(sentRecord(core).input).toMatchObject({
      price_list2_usd: null,
      wholesale_mode: 'pack',
      wholesale_min_qty: 3,
      wholesale_price1_usd: 21,
      wholesale_price2_usd: null,
    });
    await user.click(d.getByRole('button', { name: 'Guardar Producto' }));
    await screen.findByText('Producto nuevo creado y añadido al inventario');
  });

  it('creates a category inline, selects it, and shows the core\'s refusal in the editor', async () => {
    const { core, user } = startInventory({
      create_category: (a) => {
        if (a.name === 'pantalones') throw "La categoría 'pantalones' ya existe.";
        return { id: 9, name: String(a.name).trim(), product_count: 0 };
      },
    });
    await screen.findByText('Jean Clásico');
    await user.click(screen.getByRole('button', { name: '+ Nuevo Producto' }));
    await screen.findByRole('dialog');
    const d = inDialog();
    await user.click(d.getByRole('button', { name: '+ Agregar nueva' }));
    await user.type(d.getByPlaceholderText('Ej: Pantalones'), '   ');
    await user.click(d.getByRole('button', { name: 'Crear' }));
    expect(core.argsOf('create_category')).toHaveLength(0);
    await user.clear(d.getByPlaceholderText('Ej: Pantalones'));
    await user.type(d.getByPlaceholderText('Ej: Pantalones'), 'pantalones');
    await user.click(d.getByRole('button', { name: 'Crear' }));
    expect(await d.findByRole('alert')).toHaveTextContent("La categoría 'pantalones' ya existe.");
    await user.clear(d.getByPlaceholderText('Ej: Pantalones'));
    await user.type(d.getByPlaceholderText('Ej: Pantalones'), 'Zapatos{Enter}');
    await waitFor(() => expect(d.getByLabelText('Categoría')).toHaveValue('Zapatos'));
    expect([...(d.getByLabelText('Categoría') as HTMLSelectElement).options].map((o) => o.text)).toEqual([
      'Accesorios',
      'Pantalones',
      'Zapatos',
    ]);
  });
});

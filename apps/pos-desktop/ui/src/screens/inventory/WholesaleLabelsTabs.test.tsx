import { configure, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { LabelPrintRequest, ProductWithVariantsDto } from '../../lib/types';
import { deferred } from '../../test/fakeCore';
import { product, variant } from '../counter/testProducts';
import { withLoadedStock } from './inventoryLists';
import { BAG, JEAN, reloads, startInventory, tab } from './inventoryTestKit';

configure({ asyncUtilTimeout: 5000 });

const TEE = product({ id: 5, name: 'Franela Básica', category: 'Franelas', price_list1_usd: 2.5, variants: [variant({ id: 51, sku: 'FR-1' })] });
const CAP = product({ id: 6, name: 'Gorra', category: 'Franelas', price_list1_usd: 8, wholesale_mode: 'pack', wholesale_min_qty: 3, wholesale_price1_usd: 20, variants: [variant({ id: 61, sku: 'GO-1' })] });

const saved = (core: ReturnType<typeof startInventory>['core']) =>
  core.argsOf('save_product_with_variants').map((a) => a.input as ProductWithVariantsDto);

describe('wholesale subtab', { timeout: 30_000 }, () => {
  it('applies the quick rule to the filtered products only, one save after another', async () => {
    const pending: ReturnType<typeof deferred<number>>[] = [];
    const { core, user } = startInventory(
      {
        save_product_with_variants: () => {
          const d = deferred<number>();
          pending.push(d);
          return d.promise;
        },
      },
      { products: [TEE, CAP, JEAN], props: { requestedSubtab: 'catalog' } },
    );
    await screen.findByText('Franela Básica');
    await user.click(tab('Precios al Mayor'));
    expect(screen.getByText('Productos con Mayor Activo').parentElement).toHaveTextContent('1 / 3');
    await user.type(screen.getByPlaceholderText('Buscar producto, categoría o SKU...'), 'franela');
    await user.selectOptions(screen.getByLabelText('Estado al mayor'), 'none');
    expect(screen.getByRole('button', { name: 'Aplicar (1)' })).toBeInTheDocument();
    await user.selectOptions(screen.getByLabelText('Estado al mayor'), 'all');
    await user.click(screen.getByRole('button', { name: 'Aplicar (2)' }));

    await waitFor(() => expect(pending).toHaveLength(1));
    expect(screen.getByRole('button', { name: 'Aplicando...' })).toBeDisabled();
    pending[0].resolve(5);
    await waitFor(() => expect(pending).toHaveLength(2));
    pending[1].resolve(6);
    expect(await screen.findByText('Regla al mayor aplicada a 2 producto(s).')).toBeInTheDocument();
    expect(saved(core).map((p) => [p.id, p.wholesale_mode, p.wholesale_min_qty, p.wholesale_price1_usd, p.wholesale_price2_usd])).toEqual([
      [5, 'unit', 3, 2.13, null],
      [6, 'unit', 3, 6.8, null],
    ]);
    expect(core.argsOf('save_product_with_variants').every((a) => a.autoBarcode === false)).toBe(true);
    await reloads(core, 2);
  });

  it('refuses the rule\'s bad values and an incomplete row with the page\'s texts, and saves "none" as nulls', async () => {
    const { core, user } = startInventory({ save_product_with_variants: () => 6 }, { products: [TEE, CAP] });
    await screen.findByText('Gorra');
    await user.click(tab('Precios al Mayor'));
    const discount = screen.getByLabelText('Porcentaje de descuento frente al precio detal');
    await user.clear(discount);
    await user.type(discount, '95');
    await user.click(screen.getByRole('button', { name: 'Aplicar (2)' }));
    expect(await screen.findByText('Cantidad mínima debe ser ≥ 2 y descuento entre 0% y 94%.')).toBeInTheDocument();

    await user.type(screen.getByPlaceholderText('Buscar producto, categoría o SKU...'), 'zzz');
    expect(screen.getByText('No hay productos que coincidan con el filtro.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Aplicar (0)' }));
    expect(await screen.findByText('No hay productos filtrados para aplicar la regla.')).toBeInTheDocument();
    await user.clear(screen.getByPlaceholderText('Buscar producto, categoría o SKU...'));

    const teeRow = screen.getByText('Franela Básica').closest('tr') as HTMLElement;
    expect(within(teeRow).getByRole('button', { name: 'Guardar' })).toBeDisabled();
    expect(within(teeRow).getByLabelText('Precio mayor de Franela Básica')).toBeDisabled();
    await user.selectOptions(within(teeRow).getByLabelText('Modalidad al Mayor de Franela Básica'), 'unit');
    await user.click(within(teeRow).getByRole('button', { name: 'Guardar' }));
    expect(await screen.findByText('Indica cantidad mínima (≥ 2) y precio mayor válido para "Franela Básica".')).toBeInTheDocument();

    const capRow = screen.getByText('Gorra').closest('tr') as HTMLElement;
    await user.selectOptions(within(capRow).getByLabelText('Modalidad al Mayor de Gorra'), 'none');
    await user.click(within(capRow).getByRole('button', { name: 'Guardar' }));
    expect(await screen.findByText('Precio al mayor actualizado: Gorra')).toBeInTheDocument();
    expect(saved(core)).toEqual([
      // The row is saved as loaded: each variant carries the stock it was loaded with.
      { ...withLoadedStock([CAP])[0], wholesale_mode: 'none', wholesale_min_qty: null, wholesale_price1_usd: null, wholesale_price2_usd: null },
    ]);
    // The other row's edit is still pending after the reload.
    await reloads(core, 2);
    expect(within(screen.getByText('Franela Básica').closest('tr') as HTMLElement).getByRole('button', { name: 'Guardar' })).toBeEnabled();
  });
});

describe('labels subtab', { timeout: 30_000 }, () => {
  it('queues a whole product from the catalogue, one label per unit, and prints a letter sheet', async () => {
    const { core, user } = startInventory({
      export_barcode_labels_pdf_data: () => ({
        filename: 'etiquetas.pdf',
        saved_path: '/home/tienda/Descargas/etiquetas.pdf',
        base64_pdf: 'JVBERi0=',
        esc_pos_text: '',
      }),
    });
    await screen.findByText('Cartera');
    const bagRow = screen.getByText('Cartera').closest('tr') as HTMLElement;
    await user.click(within(bagRow).getByRole('button', { name: 'Etiquetas' }));
    expect(await screen.findByText('"Cartera" cargado en cola de etiquetas')).toBeInTheDocument();
    expect(tab('Etiquetas')).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByText('Total a imprimir: 800 etiquetas')).toBeInTheDocument();

    const queue = screen.getByRole('list', { name: 'Cola de impresión' });
    const box = within(queue).getByLabelText('Etiquetas de Cartera Única / Estándar');
    await user.clear(box);
    await user.type(box, '9999');
    expect(box).toHaveValue(500);
    await user.click(within(queue).getByRole('button', { name: 'Stock (800)' }));
    expect(box).toHaveValue(800);
    await user.click(screen.getByLabelText('Mostrar precio en USD ($)'));
    await user.click(screen.getByRole('button', { name: 'PDF Hoja Carta (24/hoja)' }));
    expect(await screen.findByText('PDF guardado en Descargas y abierto: /home/tienda/Descargas/etiquetas.pdf')).toBeInTheDocument();
    expect(core.argsOf('export_barcode_labels_pdf_data')[0].req as LabelPrintRequest).toEqual({
      items: [{ variant_id: 31, qty: 800 }],
      format: 'carta',
      include_price: true,
      include_store_name: true,
    });
    expect(screen.getByText('Total a imprimir: 800 etiquetas')).toBeInTheDocument();
  });

  it('gives the missing codes, renews the queued ones, and then says the catalogue is complete', async () => {
    let coded = false;
    const jeanCoded = { ...JEAN, variants: JEAN.variants.map((v) => (v.id === 72 ? { ...v, barcode: '2000000000015' } : v)) };
    const { core, user } = startInventory({
      list_products_with_variants: () => (coded ? [jeanCoded, BAG] : [JEAN, BAG]),
      assign_missing_barcodes: () => {
        coded = true;
        return 1;
      },
      print_barcode_labels_thermal: () => 'Etiquetas enviadas a la impresora térmica.',
    });
    await screen.findByText('Cartera');
    await user.click(tab('Etiquetas'));
    await user.type(screen.getByPlaceholderText('Buscar por nombre, SKU, código o talla...'), 'jean-30');
    const hits = screen.getByRole('list', { name: 'Resultados para etiquetas' });
    expect(hits).toHaveTextContent('JEAN-30 (sin EAN)');
    await user.click(within(hits).getByRole('button', { name: '+ Añadir' }));
    await user.click(within(hits).getByRole('button', { name: 'En cola (1)' }));
    expect(within(hits).getByRole('button', { name: 'En cola (2)' })).toBeInTheDocument();
    const queue = screen.getByRole('list', { name: 'Cola de impresión' });
    expect(queue).toHaveTextContent('30 / Azul · JEAN-30 · $25,00');

    await user.click(screen.getByRole('button', { name: 'Generar EAN-13 Faltantes (1)' }));
    expect(await screen.findByText('1 código(s) EAN-13 asignados automáticamente')).toBeInTheDocument();
    await waitFor(() => expect(queue).toHaveTextContent('30 / Azul · 2000000000015'));
    expect(await screen.findByRole('button', { name: 'Todo el Catálogo Tiene Código' })).toBeDisabled();

    await user.click(screen.getByRole('button', { name: 'Imprimir Térmica 80mm' }));
    expect(await screen.findByText('Etiquetas enviadas a la impresora térmica.')).toBeInTheDocument();
    expect((core.argsOf('print_barcode_labels_thermal')[0].req as LabelPrintRequest).items).toEqual([{ variant_id: 72, qty: 2 }]);
    await user.click(screen.getByRole('button', { name: 'Vaciar cola' }));
    expect(screen.getByText(/Añade productos de la izquierda o pulsa "Etiquetas"/)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'PDF Rollo 80mm' })).toBeDisabled();
  });
});

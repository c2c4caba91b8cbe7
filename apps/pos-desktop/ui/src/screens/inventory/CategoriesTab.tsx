// The categories subtab: add the store's own categories and delete the ones
// no product uses. A deletion is confirmed first; the core refuses one that
// products still use, and its text shows in the screen's error line.

import { useState, type FormEvent } from 'react';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { DataTable } from '../../components/DataTable';
import { createCategory, deleteCategory } from '../../lib/commands';
import { useToast } from '../../lib/toast';
import type { CategoryDto } from '../../lib/types';
import { useSubtabWrite } from './useSubtabWrite';

interface CategoriesTabProps {
  categories: readonly CategoryDto[];
  name: string;
  onName: (name: string) => void;
  setError: (text: string) => void;
  reload: () => Promise<void>;
}

export function CategoriesTab({ categories, name, onName, setError, reload }: CategoriesTabProps) {
  const toast = useToast();
  const { busy, run } = useSubtabWrite(setError);
  const [deleting, setDeleting] = useState<CategoryDto | null>(null);

  const add = (e: FormEvent) => {
    e.preventDefault();
    return run(async () => {
      const created = await createCategory(name);
      onName('');
      toast.success(`Categoría "${created.name}" agregada`);
      await reload();
    });
  };

  const remove = () => {
    if (!deleting) return Promise.resolve();
    const target = deleting;
    return run(
      async () => {
        await deleteCategory(target.id);
        toast.success('Categoría eliminada');
        await reload();
      },
      () => setDeleting(null),
    );
  };

  return (
    <div className="inventory-columns categories-layout">
      <form className="card inventory-column" aria-labelledby="category-form-title" onSubmit={(e) => void add(e)}>
        <h2 id="category-form-title">Nueva Categoría de la Tienda</h2>
        <p className="muted small">
          Cree las categorías propias de su negocio (Ej: Pantalones, Franelas, Calzado, Celulares, Víveres).
        </p>
        <input
          type="text"
          required
          aria-label="Nombre de categoría"
          placeholder="Nombre de categoría..."
          value={name}
          onChange={(e) => onName(e.target.value)}
        />
        <button type="submit" className="btn btn-primary" disabled={busy}>
          Agregar Categoría
        </button>
      </form>
      <div className="inventory-column">
        <DataTable
          label="Categorías"
          className="categories-table"
          columns={[
            { key: 'name', header: 'Categoría', cell: (c: CategoryDto) => <span className="bold">{c.name}</span> },
            { key: 'count', header: 'Productos asignados', align: 'center', cell: (c: CategoryDto) => c.product_count },
            {
              key: 'action',
              header: 'Acción',
              align: 'right',
              cell: (c: CategoryDto) => (
                <button type="button" className="btn btn-light btn-small" disabled={busy} onClick={() => setDeleting(c)}>
                  Eliminar
                </button>
              ),
            },
          ]}
          rows={categories}
          rowKey={(c) => c.id}
          empty="Sin categorías"
        />
      </div>
      {deleting && (
        <ConfirmDialog
          title="Eliminar categoría"
          message={`¿Eliminar la categoría "${deleting.name}"?`}
          confirmLabel="Eliminar"
          danger
          busy={busy}
          onConfirm={() => void remove()}
          onCancel={() => setDeleting(null)}
        />
      )}
    </div>
  );
}

// The editor's category: a select of the store's categories, or, behind
// "+ Agregar nueva", a box that creates a new category on the spot.

import { useState } from 'react';
import { useAction } from '../../components/useAction';
import { createCategory } from '../../lib/commands';
import type { CategoryDto } from '../../lib/types';
import { categoryOptions } from './productRecord';

interface CategoryFieldProps {
  value: string;
  categories: readonly CategoryDto[];
  onChange: (name: string) => void;
  onCreated: (category: CategoryDto) => void;
  onError: (text: string) => void;
}

export function CategoryField({ value, categories, onChange, onCreated, onError }: CategoryFieldProps) {
  const [adding, setAdding] = useState(false);
  const [name, setName] = useState('');
  // The core's refusal shows in the editor's red box.
  const { busy, run } = useAction(onError);
  const options = categoryOptions(
    categories.map((c) => c.name),
    value,
  );
  // A stored name differing only in case stands for the store's category.
  const shown = options.find((n) => n.toLowerCase() === value.toLowerCase()) ?? value;

  const create = () => {
    if (name.trim() === '' || busy) return;
    void run(async () => {
      const created = await createCategory(name);
      onCreated(created);
      onChange(created.name);
      setAdding(false);
      setName('');
    });
  };

  return (
    <div className="field">
      <span className="field-head">
        <label htmlFor="product-category">Categoría</label>
        <button
          type="button"
          className="text-button"
          onClick={() => {
            setAdding((a) => !a);
            setName('');
          }}
        >
          {adding ? 'Cancelar' : '+ Agregar nueva'}
        </button>
      </span>
      {adding ? (
        <span className="input-with-buttons">
          <input
            id="product-category"
            type="text"
            placeholder="Ej: Pantalones"
            value={name}
            autoFocus
            onChange={(e) => setName(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                create();
              }
            }}
          />
          <button type="button" className="btn btn-dark btn-small" disabled={busy} onClick={create}>
            Crear
          </button>
        </span>
      ) : (
        <select id="product-category" value={shown} onChange={(e) => onChange(e.target.value)}>
          {options.map((n) => (
            <option key={n} value={n}>
              {n}
            </option>
          ))}
        </select>
      )}
    </div>
  );
}

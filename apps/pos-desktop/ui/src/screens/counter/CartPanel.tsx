// The left-hand panel of the counter: its heading, the catalogue/ticket
// toggle and "Vaciar", the customer's name and document, and either the
// quick catalogue (product cards) or the cart lines.

import type { ReactNode } from 'react';

interface CartPanelProps {
  heading: string;
  cartEmpty: boolean;
  /** The toggle's text on wide screens, or null where there is no toggle. */
  toggleLabel: string | null;
  onToggle: () => void;
  onEmpty: () => void;
  customerName: string;
  customerDoc: string;
  onCustomerName: (text: string) => void;
  onCustomerDoc: (text: string) => void;
  body: ReactNode;
}

export function CartPanel(p: CartPanelProps) {
  return (
    <section className="cart-panel" aria-label="Cuenta">
      <div className="cart-panel-head">
        <h2 className="cart-heading">{p.heading}</h2>
        {!p.cartEmpty && (
          <div className="cart-head-actions">
            {p.toggleLabel && (
              <button type="button" className="btn btn-light btn-small" onClick={p.onToggle}>
                {p.toggleLabel}
              </button>
            )}
            <button type="button" className="btn btn-light btn-small cart-empty-button" onClick={p.onEmpty}>
              Vaciar
            </button>
          </div>
        )}
      </div>
      <div className="customer-fields">
        <input
          type="text"
          aria-label="Nombre del Cliente"
          placeholder="Nombre del Cliente"
          value={p.customerName}
          onChange={(e) => p.onCustomerName(e.target.value)}
        />
        <input
          type="text"
          aria-label="Cédula / RIF (opcional)"
          placeholder="Cédula / RIF (opcional)"
          value={p.customerDoc}
          onChange={(e) => p.onCustomerDoc(e.target.value)}
        />
      </div>
      <div className="cart-panel-body">{p.body}</div>
    </section>
  );
}

// Shown while this terminal has no open register: the counter works, but
// nothing can be charged until a shift is opened on the cash screen.

export const REGISTER_CLOSED = 'Caja cerrada. Abra su turno para registrar ventas.';

export function RegisterClosedBanner({ onGoToCash }: { onGoToCash: () => void }) {
  return (
    <div className="register-closed" role="alert">
      <span>{REGISTER_CLOSED}</span>
      <button type="button" className="btn btn-dark btn-small" onClick={onGoToCash}>
        Abrir Turno de Caja
      </button>
    </div>
  );
}

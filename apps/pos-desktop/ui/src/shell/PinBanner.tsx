// Reminder under the header while the user still has the initial PIN.

export function PinBanner({ onChangePin }: { onChangePin: () => void }) {
  return (
    <div className="pin-banner" role="note">
      <span>
        Seguridad: aún usa el PIN inicial <strong className="mono">6318</strong>.
      </span>
      <button type="button" className="btn btn-dark btn-small" onClick={onChangePin}>
        Cambiar PIN
      </button>
    </div>
  );
}

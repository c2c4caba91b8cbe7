// Shown after a cashier's blind close: the closing is stored and only its
// number is told; the owner audits the amounts in their own session.

interface ClosingNoticeProps {
  closingId: number;
  onExport: () => void;
}

export function ClosingNotice({ closingId, onExport }: ClosingNoticeProps) {
  return (
    <div className="cash-closing-notice" aria-live="polite">
      <p>{`Cierre ciego #${closingId} guardado correctamente. El dueño podrá auditar los totales en su sesión.`}</p>
      <button type="button" className="btn btn-dark" onClick={onExport}>
        Exportar Cierre (.cbxsync)
      </button>
    </div>
  );
}

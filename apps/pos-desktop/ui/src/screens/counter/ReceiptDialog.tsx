// The ticket of a sale just charged, as the core formatted it for the
// configured paper, with the ways to deliver it: PDF (download, or the share
// sheet on a phone), the thermal printer, and on phones the Bluetooth
// printing app. It closes only through "Nueva Venta".

import { useAction } from '../../components/useAction';
import { Modal } from '../../components/Modal';
import { exportSaleTicketPdfData, printSaleTicket } from '../../lib/commands';
import { isMobile, savePdfResult, sendTicketToBluetoothPrinter } from '../../lib/files';
import { useToast } from '../../lib/toast';
import type { SaleSummaryDto } from '../../lib/types';

interface ReceiptDialogProps {
  sale: SaleSummaryDto;
  ticketText: string;
  message: string;
  onMessage: (text: string) => void;
  onNewSale: () => void;
}

export function ReceiptDialog({ sale, ticketText, message, onMessage, onNewSale }: ReceiptDialogProps) {
  const toast = useToast();
  const delivery = useAction();
  const working = delivery.busy;
  const mobile = isMobile();

  // The notice goes to the dialog's line and to a notice; so does a refusal.
  const deliver = async (action: () => Promise<string>) => {
    if (delivery.busy) return;
    onMessage('');
    const notice = await delivery.run(action, (text) => text, (text) => {
      onMessage(text);
      toast.error(text);
    });
    if (notice !== undefined) onMessage(notice);
  };

  const bluetooth = async () => {
    if (!ticketText) return;
    const notice = await sendTicketToBluetoothPrinter(ticketText);
    onMessage(notice);
    toast.success(notice);
  };

  return (
    <Modal title={`Venta ${sale.ticket_number} Registrada`} titleId="receipt-title" className="receipt-dialog">
      <div className="dialog-body">
        <pre className="ticket-text" aria-label="Ticket">
          {ticketText}
        </pre>
        {message && (
          <p className="receipt-message" role="note">
            {message}
          </p>
        )}
        <div className="receipt-actions">
          <button
            type="button"
            className="btn btn-light"
            disabled={working}
            onClick={() => void deliver(async () => savePdfResult(await exportSaleTicketPdfData(sale.id)))}
          >
            {mobile ? 'Compartir / PDF' : 'Descargar PDF'}
          </button>
          {mobile && (
            <button type="button" className="btn btn-light" onClick={() => void bluetooth()}>
              Bluetooth
            </button>
          )}
          <button
            type="button"
            className="btn btn-dark"
            disabled={working}
            onClick={() => void deliver(() => printSaleTicket(sale.id))}
          >
            Imprimir Térmico
          </button>
          <button type="button" className="btn btn-primary receipt-new-sale" onClick={onNewSale}>
            Nueva Venta
          </button>
        </div>
      </div>
    </Modal>
  );
}

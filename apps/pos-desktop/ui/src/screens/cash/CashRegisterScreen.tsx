// The cash register view ("Caja"): opens this terminal's shift with its
// starting cash, closes it blind, and lists the latest sales with their
// ticket PDF, reprint and (owners and supervisors) the void. Owners and
// supervisors also watch every open register and audit the latest closings.
// The expected amounts are worked out by the core when the shift closes;
// this screen never sees them for a cashier's closing. Every action's
// failure is shown in the red box at the top with the core's text.

import { useCallback, useEffect, useRef, useState } from 'react';
import { PromptDialog } from '../../components/PromptDialog';
import { useAction } from '../../components/useAction';
import {
  exportBranchPackage,
  exportCashAuditPdfData,
  exportSaleTicketPdfData,
  listAllOpenRegisters,
  listClosedRegisters,
  listRecentSales,
  openRegister,
  printSaleTicket,
  submitBlindClose,
  voidSale,
} from '../../lib/commands';
import { saveOrShareFile, savePdfResult } from '../../lib/files';
import { isPrivileged } from '../../lib/roles';
import { useToast } from '../../lib/toast';
import type { ActiveRegisterDto, ActiveUser, ClosedRegisterAuditDto, SaleSummaryDto } from '../../lib/types';
import { BlindCloseForm, type BlindCloseFields } from './BlindCloseForm';
import { ClosingAudit } from './ClosingAudit';
import { ClosingNotice } from './ClosingNotice';
import { OpenRegisterForm } from './OpenRegisterForm';
import { RecentSales } from './RecentSales';
import { RegisterMonitor } from './RegisterMonitor';
import './cash.css';

export const RECENT_SALES_LIMIT = 30;

interface CashRegisterScreenProps {
  user: ActiveUser;
  activeRegister: ActiveRegisterDto | null;
  /** The shell's refresh: brings the new active register after an opening, closing or void. */
  onRegisterChanged: () => void;
}

export function CashRegisterScreen({ user, activeRegister, onRegisterChanged }: CashRegisterScreenProps) {
  const toast = useToast();
  const privileged = isPrivileged(user.role);
  const [recent, setRecent] = useState<SaleSummaryDto[]>([]);
  const [closed, setClosed] = useState<ClosedRegisterAuditDto[]>([]);
  const [open, setOpen] = useState<ActiveRegisterDto[]>([]);
  const [lastClosing, setLastClosing] = useState<ClosedRegisterAuditDto | null>(null);
  const [error, setError] = useState('');
  // Opening and closing share one runner (not sent twice by a double click);
  // documents, reprints and voids another. Failures go to the red box.
  const shift = useAction(setError);
  const documents = useAction(setError);
  const busy = shift.busy;
  const [voiding, setVoiding] = useState<SaleSummaryDto | null>(null);
  // Only the newest load may replace the lists: an older reply arriving late is dropped.
  const loadTicket = useRef(0);

  // A failed load shows nothing and leaves the lists as they were.
  const load = useCallback(async () => {
    const ticket = ++loadTicket.current;
    try {
      const sales = await listRecentSales(RECENT_SALES_LIMIT);
      if (ticket !== loadTicket.current) return;
      setRecent(sales ?? []);
      if (!privileged) return;
      const [closings, registers] = await Promise.all([listClosedRegisters(), listAllOpenRegisters()]);
      if (ticket !== loadTicket.current) return;
      setClosed(closings ?? []);
      setOpen(registers ?? []);
    } catch {
      // the lists keep what they had
    }
  }, [privileged]);

  const registerId = activeRegister?.id ?? null;
  useEffect(() => {
    void load();
    // The ticket box itself never changes; bumping it drops replies still on the way.
    const tickets = loadTicket;
    return () => {
      tickets.current++;
    };
  }, [load, registerId]);

  // Runs one action: the red box is emptied first and shows the failure.
  const runIn = async (runner: typeof shift, action: () => Promise<void>): Promise<boolean> => {
    setError('');
    return (await runner.run(async () => {
      await action();
      return true;
    })) === true;
  };
  const act = (action: () => Promise<void>) => runIn(documents, action);
  const guarded = (action: () => Promise<void>) => runIn(shift, action);

  const openShift = (openingUsd: number, openingBs: number) =>
    void guarded(async () => {
      await openRegister(openingUsd, openingBs);
      onRegisterChanged();
    });

  const closeShift = (fields: BlindCloseFields) =>
    guarded(async () => {
      const closing = await submitBlindClose({
        declared_cash_usd: fields.declaredUsd,
        declared_cash_bs: fields.declaredBs,
        // The other methods are never declared by the cashier: the core records them.
        declared_pago_movil_bs: 0,
        declared_punto_bs: 0,
        declared_binance_usd: 0,
        declared_cashea_usd: 0,
        close_notes: fields.notes,
      });
      setLastClosing(closing);
      onRegisterChanged();
      void load();
    });

  const exportClosing = () =>
    void act(async () => {
      const pack = await exportBranchPackage('branch_report', null);
      const notice = await saveOrShareFile(pack.filename, pack.base64_data, 'application/octet-stream', pack.saved_path);
      toast.success(`${pack.summary} · ${notice}`);
    });

  const auditPdf = (closing: ClosedRegisterAuditDto) =>
    void act(async () => {
      toast.success(await savePdfResult(await exportCashAuditPdfData(closing.id)));
    });

  const ticketPdf = (sale: SaleSummaryDto) =>
    void act(async () => {
      toast.success(await savePdfResult(await exportSaleTicketPdfData(sale.id)));
    });

  const printTicket = (sale: SaleSummaryDto) =>
    void act(async () => {
      toast.success(await printSaleTicket(sale.id));
    });

  const confirmVoid = async (reason: string) => {
    const sale = voiding;
    setVoiding(null);
    if (!sale || reason.trim() === '') return;
    await act(async () => {
      await voidSale(sale.id, reason);
      toast.success(`Venta ${sale.ticket_number} anulada`);
      onRegisterChanged();
      await load();
    });
  };

  return (
    <div className="cash-screen">
      {error && (
        <div className="error-box" role="alert">
          {error}
        </div>
      )}
      {privileged && <RegisterMonitor registers={open} onRefresh={() => void load()} />}
      {activeRegister ? (
        <BlindCloseForm register={activeRegister} busy={busy} onClose={closeShift} />
      ) : (
        <OpenRegisterForm busy={busy} onOpen={openShift} />
      )}
      {lastClosing && !lastClosing.show_audit_numbers && (
        <ClosingNotice closingId={lastClosing.id} onExport={exportClosing} />
      )}
      {privileged && closed.length > 0 && <ClosingAudit closings={closed} onPdf={auditPdf} />}
      <RecentSales
        sales={recent}
        canVoid={privileged}
        onPdf={ticketPdf}
        onPrint={printTicket}
        onVoid={(sale) => setVoiding(sale)}
      />
      {voiding && (
        <PromptDialog
          title="Anular Venta"
          label={`Motivo de anulación para ticket ${voiding.ticket_number}:`}
          confirmLabel="Anular"
          danger
          required
          onConfirm={(reason) => void confirmVoid(reason)}
          onCancel={() => setVoiding(null)}
        />
      )}
    </div>
  );
}

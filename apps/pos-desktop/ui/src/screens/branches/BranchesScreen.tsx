// The head office's view of its branches ("Sucursales"): every branch with
// today's figures, one branch's assigned stock, sales, open registers and
// closings, new branches, and the encrypted .cbxsync packages that carry
// data between the stores, by file or through the cloud. Packages and branch
// rules are the core's; this screen calls the commands and shows what they
// answer. One busy flag covers every action; every failure is the core's
// text as an error notice, and the lists keep what they had.

import { useCallback, useEffect, useRef, useState, type ChangeEvent } from 'react';
import { useAction } from '../../components/useAction';
import {
  createBranch,
  errorText,
  exportBranchPackage,
  getBranchInventory,
  importBranchPackageData,
  listAllOpenRegisters,
  listBranchSales,
  listBranchesSummary,
  listClosedRegisters,
  pushBranchesCatalogCloud,
  setBranchStock,
  syncCloudNow,
} from '../../lib/commands';
import { fileToBase64, saveOrShareFile } from '../../lib/files';
import { isPrivileged } from '../../lib/roles';
import { useToast } from '../../lib/toast';
import type {
  ActiveRegisterDto,
  ActiveUser,
  BranchInventoryItemDto,
  BranchPackageKind,
  BranchSummaryDto,
  ClosedRegisterAuditDto,
  SaleSummaryDto,
} from '../../lib/types';
import { BranchCards } from './BranchCards';
import { BranchDetail, type DetailTab } from './BranchDetail';
import { BranchInventoryTab } from './BranchInventoryTab';
import { BranchRegistersTab } from './BranchRegistersTab';
import { BranchSalesTab } from './BranchSalesTab';
import { EMPTY_BRANCH_FIELDS, NewBranchForm, type NewBranchFields } from './NewBranchForm';
import {
  STOCK_TEXT_INVALID,
  belongsTo,
  chooseBranch,
  localBranchOf,
  readStockText,
  stockChanges,
  stockEditsOf,
  stockSavedText,
  type StockChange,
} from './branchRules';
import './branches.css';

export const BRANCH_SALES_LIMIT = 50;

interface BranchesScreenProps {
  user: Pick<ActiveUser, 'role'>;
  /** The shell's refresh, after data of another store came in. */
  onBranchDataImported: () => void;
}

interface Preference {
  preferredId?: number | null;
  preferredCode?: string | null;
}

export function BranchesScreen({ user, onBranchDataImported }: BranchesScreenProps) {
  const toast = useToast();
  const { busy, run } = useAction();
  const isOwner = user.role === 'owner';
  const canEditStock = isPrivileged(user.role);

  const [branches, setBranches] = useState<BranchSummaryDto[]>([]);
  const [openRegisters, setOpenRegisters] = useState<ActiveRegisterDto[]>([]);
  const [closedRegisters, setClosedRegisters] = useState<ClosedRegisterAuditDto[]>([]);
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [tab, setTab] = useState<DetailTab>('inventory');
  const [inventory, setInventory] = useState<BranchInventoryItemDto[]>([]);
  const [edits, setEdits] = useState<Record<string, string>>({});
  const [sales, setSales] = useState<SaleSummaryDto[]>([]);
  const [search, setSearch] = useState('');
  const [formOpen, setFormOpen] = useState(false);
  const [fields, setFields] = useState<NewBranchFields>(EMPTY_BRANCH_FIELDS);
  const fileInput = useRef<HTMLInputElement>(null);

  // The selection as the next load sees it, and tickets that let only the
  // newest list or details answer land (a slow old reply never overwrites a
  // fresh one, nor lands after the screen is gone).
  const selectedRef = useRef<number | null>(null);
  const listTicket = useRef(0);
  const detailsTicket = useRef(0);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const select = (id: number | null) => {
    // Another branch's rows must never show (or be saved) under this one's code.
    if (id !== selectedRef.current) {
      setInventory([]);
      setEdits({});
      setSales([]);
    }
    selectedRef.current = id;
    setSelectedId(id);
  };

  const loadDetails = useCallback(
    async (branch: BranchSummaryDto) => {
      const ticket = ++detailsTicket.current;
      try {
        const [rows, recent] = await Promise.all([
          getBranchInventory(branch.id),
          listBranchSales(branch.code, BRANCH_SALES_LIMIT),
        ]);
        if (!alive.current || ticket !== detailsTicket.current) return;
        setInventory(rows ?? []);
        setEdits(stockEditsOf(rows ?? []));
        setSales(recent ?? []);
      } catch (e) {
        if (alive.current && ticket === detailsTicket.current) toast.error(errorText(e));
      }
    },
    [toast],
  );

  // `withDetails` false refreshes the cards and registers only, keeping the
  // loaded stock rows and every number typed in them (after a stock save).
  const load = useCallback(
    async (preference: Preference = {}, withDetails = true) => {
      const ticket = ++listTicket.current;
      let list: BranchSummaryDto[];
      let open: ActiveRegisterDto[];
      let closed: ClosedRegisterAuditDto[];
      try {
        [list, open, closed] = await Promise.all([
          listBranchesSummary(),
          listAllOpenRegisters().catch(() => [] as ActiveRegisterDto[]),
          listClosedRegisters().catch(() => [] as ClosedRegisterAuditDto[]),
        ]);
      } catch (e) {
        if (alive.current && ticket === listTicket.current) toast.error(errorText(e));
        return;
      }
      if (!alive.current || ticket !== listTicket.current) return;
      list = list ?? [];
      setBranches(list);
      setOpenRegisters(open ?? []);
      setClosedRegisters(closed ?? []);
      const chosen = chooseBranch(list, { ...preference, currentId: selectedRef.current });
      const sameBranch = chosen !== null && chosen.id === selectedRef.current;
      select(chosen?.id ?? null);
      if (chosen && (withDetails || !sameBranch)) await loadDetails(chosen);
    },
    [loadDetails, toast],
  );

  useEffect(() => {
    void load();
    // The screen loads once when it opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const local = localBranchOf(branches);
  const selected = branches.find((b) => b.id === selectedId) ?? null;

  const pickBranch = (branch: BranchSummaryDto) => {
    select(branch.id);
    void loadDetails(branch);
  };

  const exportPackage = (kind: BranchPackageKind, branch: BranchSummaryDto) =>
    void run(async () => {
      const pack = await exportBranchPackage(kind, branch.id);
      const delivered = await saveOrShareFile(pack.filename, pack.base64_data, 'application/octet-stream', pack.saved_path);
      return `${pack.summary} · ${delivered}`;
    }, (notice) => notice);

  const syncNow = () =>
    void run(async () => {
      await syncCloudNow();
      await load();
      onBranchDataImported();
    }, 'Sucursales sincronizadas desde la Nube');

  const pushCatalog = () =>
    void run(() => pushBranchesCatalogCloud(), (reached) => `Catálogo enviado por Nube a ${reached} sucursal(es)`);

  const importChosen = (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    // Emptied at once, so the same file can be chosen again.
    e.target.value = '';
    if (!file) return;
    void run(async () => {
      const result = await importBranchPackageData(await fileToBase64(file));
      toast.success(result.summary);
      await load({ preferredCode: result.branch_code });
      onBranchDataImported();
    });
  };

  const create = () => {
    const name = fields.name.trim();
    if (!name) return;
    void run(async () => {
      const created = await createBranch({ name, city: fields.city.trim(), address: fields.address.trim() });
      setFields(EMPTY_BRANCH_FIELDS);
      setFormOpen(false);
      toast.success(`Sucursal "${created.name}" (${created.code}) creada`);
      await load({ preferredId: created.id });
    });
  };

  // Saves the given rows one by one (the core takes one row per call) and
  // marks each saved row as loaded with its new stock, so the other boxes
  // keep what was typed in them; then refreshes the cards only.
  const saveStockChanges = (branch: BranchSummaryDto, changes: readonly StockChange[]) =>
    void run(async () => {
      let saved = 0;
      try {
        for (const { row, stock } of changes) {
          await setBranchStock(branch.id, row.variant_uuid, stock);
          saved += 1;
          if (selectedRef.current !== branch.id) continue;
          setInventory((rows) => rows.map((r) => (r.variant_uuid === row.variant_uuid ? { ...r, stock } : r)));
          // "7.9" was saved as 7: the box shows what the branch now holds.
          setEdits((m) =>
            Number.parseInt(m[row.variant_uuid] ?? '0', 10) === stock ? { ...m, [row.variant_uuid]: String(stock) } : m,
          );
        }
      } finally {
        if (saved > 0) await load({ preferredId: branch.id }, false);
      }
      return saved;
    }, (saved) => stockSavedText(branch.code, saved));

  const saveStock = (row: BranchInventoryItemDto) => {
    if (!selected) return;
    const stock = readStockText(edits[row.variant_uuid] ?? '0');
    if (stock === null) {
      toast.error(STOCK_TEXT_INVALID);
      return;
    }
    saveStockChanges(selected, [{ row, stock }]);
  };

  const saveAllStock = () => {
    if (!selected) return;
    const found = stockChanges(inventory, edits);
    if ('invalid' in found) {
      toast.error(`${STOCK_TEXT_INVALID} (${found.invalid.sku})`);
      return;
    }
    if (found.changes.length > 0) saveStockChanges(selected, found.changes);
  };

  const branchOpen = selected ? openRegisters.filter((r) => belongsTo(r.branch_code, selected.code)) : [];
  const branchClosed = selected ? closedRegisters.filter((c) => belongsTo(c.branch_code, selected.code)) : [];

  let tabBody = null;
  if (selected) {
    if (tab === 'inventory') {
      tabBody = (
        <BranchInventoryTab
          branch={selected}
          rows={inventory}
          search={search}
          onSearch={setSearch}
          editable={!selected.is_local && canEditStock}
          edits={edits}
          onEdit={(uuid, text) => setEdits((m) => ({ ...m, [uuid]: text }))}
          onSave={saveStock}
          onSaveAll={saveAllStock}
          busy={busy}
        />
      );
    } else if (tab === 'sales') {
      tabBody = <BranchSalesTab branch={selected} sales={sales} />;
    } else {
      tabBody = <BranchRegistersTab branch={selected} open={branchOpen} closed={branchClosed} />;
    }
  }

  return (
    <div className="branches-screen">
      <header className="branches-head">
        <div className="branches-intro">
          <h1 className="screen-title">Multi-Sucursal e Inventario por Tienda (.cbxsync)</h1>
          <p className="muted small">
            Cada tienda trabaja 100% local con su propio Wi-Fi e inventario independiente, sin servidores externos. Al
            final del día exporte el archivo cifrado .cbxsync para enviarlo por WhatsApp o Correo.
          </p>
        </div>
        <div className="branch-actions">
          {local && (
            <button
              type="button"
              className="btn btn-dark btn-small"
              disabled={busy}
              onClick={() => exportPackage('branch_report', local)}
            >
              Exportar Cierre (.cbxsync)
            </button>
          )}
          <button type="button" className="btn btn-light btn-small" disabled={busy} onClick={syncNow}>
            Sincronizar Nube Ahora
          </button>
          {isOwner && (
            <button type="button" className="btn btn-light btn-small" disabled={busy} onClick={pushCatalog}>
              Enviar Catálogo por Nube
            </button>
          )}
          <button
            type="button"
            className="btn btn-light btn-small"
            disabled={busy}
            onClick={() => fileInput.current?.click()}
          >
            Importar .cbxsync
          </button>
          {isOwner && (
            <button type="button" className="btn btn-primary btn-small" onClick={() => setFormOpen((o) => !o)}>
              Nueva Sucursal
            </button>
          )}
          <input
            ref={fileInput}
            type="file"
            accept=".cbxsync,*/*"
            aria-label="Archivo .cbxsync a importar"
            hidden
            onChange={importChosen}
          />
        </div>
      </header>

      {isOwner && formOpen && (
        <NewBranchForm
          fields={fields}
          busy={busy}
          onChange={setFields}
          onCancel={() => setFormOpen(false)}
          onSubmit={create}
        />
      )}

      <BranchCards branches={branches} selectedId={selectedId} onSelect={pickBranch} />

      {selected && (
        <BranchDetail
          branch={selected}
          isOwner={isOwner}
          busy={busy}
          tab={tab}
          counts={{ inventory: inventory.length, sales: sales.length, registers: branchOpen.length + branchClosed.length }}
          onTab={setTab}
          onExport={exportPackage}
        >
          {tabBody}
        </BranchDetail>
      )}
    </div>
  );
}

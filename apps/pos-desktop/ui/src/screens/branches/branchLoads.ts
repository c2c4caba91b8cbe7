// The two reads of the branches view: every branch with the registers of
// every branch, and one branch's assigned stock with its recent sales.

import { getBranchInventory, listAllOpenRegisters, listBranchSales, listBranchesSummary, listClosedRegisters } from '../../lib/commands';
import type {
  ActiveRegisterDto,
  BranchInventoryItemDto,
  BranchSummaryDto,
  ClosedRegisterAuditDto,
  SaleSummaryDto,
} from '../../lib/types';

export const BRANCH_SALES_LIMIT = 50;

export interface BranchLists {
  branches: BranchSummaryDto[];
  open: ActiveRegisterDto[];
  closed: ClosedRegisterAuditDto[];
}

export const EMPTY_LISTS: BranchLists = { branches: [], open: [], closed: [] };

/** The cards and registers. Registers the core will not list for this user show as none. */
export async function readBranchLists(): Promise<BranchLists> {
  const [branches, open, closed] = await Promise.all([
    listBranchesSummary(),
    listAllOpenRegisters().catch(() => [] as ActiveRegisterDto[]),
    listClosedRegisters().catch(() => [] as ClosedRegisterAuditDto[]),
  ]);
  return { branches: branches ?? [], open: open ?? [], closed: closed ?? [] };
}

/** One branch's rows as one load read them; `loadId` tells the loads apart. */
export interface BranchDetails {
  branchId: number | null;
  loadId: number;
  inventory: BranchInventoryItemDto[];
  sales: SaleSummaryDto[];
}

export const EMPTY_DETAILS: BranchDetails = { branchId: null, loadId: 0, inventory: [], sales: [] };

export async function readBranchDetails(branch: BranchSummaryDto, loadId: number): Promise<BranchDetails> {
  const [rows, recent] = await Promise.all([
    getBranchInventory(branch.id),
    listBranchSales(branch.code, BRANCH_SALES_LIMIT),
  ]);
  return { branchId: branch.id, loadId, inventory: rows ?? [], sales: recent ?? [] };
}

/** The details with one row's stock as just saved (same load: the typed numbers stay). */
export function withSavedStock(details: BranchDetails, variantUuid: string, stock: number): BranchDetails {
  return {
    ...details,
    inventory: details.inventory.map((r) => (r.variant_uuid === variantUuid ? { ...r, stock } : r)),
  };
}

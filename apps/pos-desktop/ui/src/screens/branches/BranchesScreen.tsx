// The head office's view of its branches ("Sucursales"): every branch with
// today's figures, one branch's assigned stock, sales, open registers and
// closings, new branches, and the encrypted .cbxsync packages that carry
// data between the stores, by file or through the cloud. Packages and branch
// rules are the core's; state and commands live in `useBranches`, and this
// file only lays out the parts.

import { isPrivileged } from '../../lib/roles';
import type { ActiveUser } from '../../lib/types';
import { BranchCards } from './BranchCards';
import { BranchDetail } from './BranchDetail';
import { BranchInventoryTab } from './BranchInventoryTab';
import { BranchRegistersTab } from './BranchRegistersTab';
import { BranchSalesTab } from './BranchSalesTab';
import { BranchesHeader } from './BranchesHeader';
import { NewBranchForm } from './NewBranchForm';
import { useBranches } from './useBranches';
import './branches.css';

export { BRANCH_SALES_LIMIT } from './branchLoads';

interface BranchesScreenProps {
  user: Pick<ActiveUser, 'role'>;
  /** The shell's refresh, after data of another store came in. */
  onBranchDataImported: () => void;
}

export function BranchesScreen({ user, onBranchDataImported }: BranchesScreenProps) {
  const view = useBranches(onBranchDataImported);
  const { state, dispatch, busy, selected, details, branchOpen, branchClosed } = view;
  const isOwner = user.role === 'owner';
  const canEditStock = isPrivileged(user.role);

  let tabBody = null;
  if (selected) {
    if (state.tab === 'inventory') {
      tabBody = (
        <BranchInventoryTab
          branch={selected}
          rows={details.inventory}
          search={state.search}
          onSearch={(text) => dispatch({ type: 'search', text })}
          editable={!selected.is_local && canEditStock}
          edits={view.stockBoxes}
          onEdit={view.typeStock}
          onSave={view.saveStock}
          onSaveAll={view.saveAllStock}
          busy={busy}
        />
      );
    } else if (state.tab === 'sales') {
      tabBody = <BranchSalesTab branch={selected} sales={details.sales} />;
    } else {
      tabBody = <BranchRegistersTab branch={selected} open={branchOpen} closed={branchClosed} />;
    }
  }

  return (
    <div className="branches-screen">
      <BranchesHeader
        local={view.local}
        isOwner={isOwner}
        busy={busy}
        onExportClosing={(local) => view.exportPackage('branch_report', local)}
        onSyncNow={view.syncNow}
        onPushCatalog={view.pushCatalog}
        onImportChosen={view.importChosen}
        onToggleForm={() => dispatch({ type: 'toggleForm' })}
      />

      {isOwner && state.formOpen && (
        <NewBranchForm
          fields={state.fields}
          busy={busy}
          onChange={(fields) => dispatch({ type: 'fields', fields })}
          onCancel={() => dispatch({ type: 'closeForm' })}
          onSubmit={view.create}
        />
      )}

      <BranchCards branches={view.branches} selectedId={selected?.id ?? null} onSelect={view.pickBranch} />

      {selected && (
        <BranchDetail
          branch={selected}
          isOwner={isOwner}
          busy={busy}
          tab={state.tab}
          counts={{
            inventory: details.inventory.length,
            sales: details.sales.length,
            registers: branchOpen.length + branchClosed.length,
          }}
          onTab={(tab) => dispatch({ type: 'tab', tab })}
          onExport={view.exportPackage}
        >
          {tabBody}
        </BranchDetail>
      )}
    </div>
  );
}

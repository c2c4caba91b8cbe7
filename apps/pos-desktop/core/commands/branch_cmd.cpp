// Descriptors of the branch commands. Each body decodes nothing itself: the
// runner has decoded the arguments and run the guard; the body calls the
// rule in branches/ under the lock and clock of the command. The import
// reads the package's kind before it takes the lock, so a package that
// needs a login is refused before anything is decrypted.
#include "commands/branch_cmd.h"

#include <array>

#include "auth/users.h"
#include "base/base64.h"
#include "branches/branch_inventory.h"
#include "branches/branch_registry.h"
#include "branches/package_container.h"
#include "branches/package_export.h"
#include "branches/package_import.h"
#include "commands/command_groups.h"

namespace carbunex {

namespace {

constexpr Guard kOwner = guard_roles(kOwnerOnly);
constexpr Guard kAdmin = guard_roles(kOwnerSupervisor);
constexpr Guard kCounter = guard_roles(kCounterRoles);
constexpr CommandOptions kHere{.rpc = Rpc::local};

Outcome<std::vector<BranchSummaryDto>> list_branches_body(const CommandScope& s, const NoArgs&) {
  return list_branches_summary(s.store(), s.user());
}

Outcome<BranchSummaryDto> create_branch_body(const CommandScope& s, const CreateBranchArgs& a) {
  return create_branch(s.store(), s.user(), a.input);
}

Outcome<std::vector<BranchInventoryItemDto>> branch_inventory_body(const CommandScope& s, const BranchIdArgs& a) {
  return get_branch_inventory(s.store(), s.user(), a.branch_id);
}

Outcome<Unit> set_branch_stock_body(const CommandScope& s, const SetBranchStockArgs& a) {
  if (auto done = set_branch_stock(s.store(), s.user(), a.branch_id, a.variant_uuid, a.stock); !done) {
    return fail(done.error());
  }
  return Unit{};
}

Outcome<std::vector<SaleSummaryDto>> branch_sales_body(const CommandScope& s, const ListBranchSalesArgs& a) {
  return list_branch_sales(s.store(), s.user(), a.branch_code, a.limit);
}

Outcome<ExportPackageDto> export_package_body(const CommandScope& s, const ExportBranchPackageArgs& a) {
  return export_branch_package(s.store(), s.user(), s.call().db().data_dir(), a.kind, a.branch_id);
}

// The login a package kind asks for before it is opened: a report and a
// catalogue update need the owner or a supervisor; an initialisation
// package is judged by the import itself (see package_import.h).
Done check_import_login(const std::string& kind, const std::optional<ActiveUser>& user) {
  const bool report = kind == kKindBranchReport;
  if (!report && kind != kKindCatalogUpdate) return {};
  if (!user) return fail(report ? kReportImportLoginText : kCatalogImportLoginText);
  return check_role_allowed(user->role, kOwnerSupervisor);
}

Outcome<ImportPackageResultDto> import_package_body(const CommandScope& s, const ImportBranchPackageArgs& a) {
  auto bytes = base64_decode(a.base64_data);
  if (!bytes) return fail(bytes.error());
  auto parsed = parse_package_envelope(*bytes);
  if (!parsed) return fail(parsed.error());
  std::optional<ActiveUser> user;
  if (s.user().id != 0) user = s.user();
  if (auto ok = check_import_login(parsed->header.kind, user); !ok) return fail(ok.error());
  return s.with_store([&](const Store& store) -> Outcome<ImportPackageResultDto> {
    std::optional<ActiveUser> acting;
    if (user) {
      // The account as stored now: a demoted or deactivated user does not
      // import with the role of the login.
      auto stored = session_account(store.conn, user->id);
      if (!stored) return fail(stored.error());
      acting = *user;
      acting->role = stored->role;
    }
    return import_branch_package(store, acting, *bytes);
  });
}

constexpr std::array kCommands = {
    command<NoArgs, std::vector<BranchSummaryDto>, list_branches_body>("list_branches_summary", kAdmin, kHere),
    command<CreateBranchArgs, BranchSummaryDto, create_branch_body>("create_branch", kOwner, kHere),
    command<BranchIdArgs, std::vector<BranchInventoryItemDto>, branch_inventory_body>("get_branch_inventory", kAdmin,
                                                                                       kHere),
    command<SetBranchStockArgs, Unit, set_branch_stock_body>("set_branch_stock", kAdmin, kHere),
    command<ListBranchSalesArgs, std::vector<SaleSummaryDto>, branch_sales_body>("list_branch_sales", kAdmin, kHere),
    command<ExportBranchPackageArgs, ExportPackageDto, export_package_body>("export_branch_package", kCounter, kHere),
    command<ImportBranchPackageArgs, ImportPackageResultDto, import_package_body, DbUse::none>(
        "import_branch_package_data", kNoGuard, kHere),
};

}  // namespace

std::span<const CommandDescriptor> branch_commands() { return kCommands; }

}  // namespace carbunex

// Imports one branch package file into this installation's database, in
// one transaction: either the whole package is applied or nothing is.
//   branch_init     this installation becomes the branch of the package:
//                   its local branch row and identity, and the head
//                   office's settings, categories, users and products with
//                   the stock assigned to the branch;
//   catalog_update  the head office's catalogue and prices again, the
//                   branch's own stock kept;
//   branch_report   (on the head office) the branch's registers and sales
//                   merged by sync_uuid, its stock snapshot stored, the
//                   import stamped and audited.
// No sync outbox event is written.
//
// A branch_init package replaces the users, and with them the owner's PIN,
// and anybody can make one (its key needs no secret). So one is taken
// without the owner only on a fresh installation: no sales, no products, no
// cloud or branch hub set up and no branch identity imported before.
//
// Runs on the caller's store, under the store lock the caller holds from
// opening the package to the commit; `user` is the logged-in user, none for
// the login screen and for the branch hub.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "auth/roles.h"
#include "branches/branch_records.h"
#include "db/store.h"

namespace carbunex {

inline constexpr const char* kOwnReportText = "Ese archivo pertenece a esta misma sucursal local.";
inline constexpr const char* kInitNeedsOwnerText =
    "Este equipo ya tiene datos: inicie sesión como Dueño para importar un paquete inicial de sucursal.";

Outcome<ImportPackageResultDto> import_branch_package(const Store& store, const std::optional<ActiveUser>& user,
                                                      std::span<const std::uint8_t> file);

}  // namespace carbunex

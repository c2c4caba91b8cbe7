#include "sync/shift_handover.h"

#include <string>

#include "db/outbox.h"
#include "sales/register_shifts.h"
#include "sales/sale_events.h"

namespace carbunex {

Done hand_over_open_shift(const Store& store, std::string_view old_name, std::string_view new_name) {
  if (old_name == new_name || new_name.empty()) return {};
  const Connection& conn = store.conn;
  const RegisterScope scope = read_register_scope(conn);
  auto moving = find_open_register_id(conn, old_name, scope);
  if (!moving) return fail(moving.error());
  if (!*moving) return {};
  auto taken = find_open_register_id(conn, new_name, scope);
  if (!taken) return fail(taken.error());
  if (*taken) return {};

  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto renamed =
      conn.execute("UPDATE cash_registers SET terminal_name = ?1 WHERE id = ?2", {std::string(new_name), **moving});
  if (!renamed) return fail(renamed.error());
  // The other registers know the shift by its sync_uuid; this tells them
  // its new name. An event that cannot be built is not worth the shift.
  if (auto payload = register_opened_payload(conn, **moving)) {
    (void)enqueue_outbox_event(store, "register_opened", *payload);
  }
  return tx->commit();
}

}  // namespace carbunex

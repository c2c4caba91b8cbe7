// Commands of the layaways and the Cashea receivables. One descriptor each:
// the runner decodes the page's arguments, runs the guard and either
// forwards the call to the main register or runs the body under the
// database lock. The rules live in sales/layaways and sales/cashea.
#include <array>
#include <vector>

#include "commands/command_groups.h"
#include "sales/cashea.h"
#include "sales/layaways.h"

namespace carbunex {

namespace {

constexpr Guard kCounter = guard_roles(kCounterRoles);
constexpr Guard kAdmin = guard_roles(kOwnerSupervisor);

struct SettleCasheaArgs {
  std::int64_t id = 0;
  std::string settlement_note;
};
constexpr auto fields(const SettleCasheaArgs*) {
  return record("SettleCasheaArgs", field("id", &SettleCasheaArgs::id),
                field("settlement_note", &SettleCasheaArgs::settlement_note));
}

struct CreateLayawayArgs {
  CreateLayawayRequest req;
};
constexpr auto fields(const CreateLayawayArgs*) {
  return record("CreateLayawayArgs", field("req", &CreateLayawayArgs::req));
}

struct AddLayawayPaymentArgs {
  AddLayawayPaymentRequest req;
};
constexpr auto fields(const AddLayawayPaymentArgs*) {
  return record("AddLayawayPaymentArgs", field("req", &AddLayawayPaymentArgs::req));
}

Outcome<std::vector<CasheaReceivableDto>> list_cashea_body(const CommandScope& s, const NoArgs&) {
  return list_cashea_receivables(s.store().conn);
}

Outcome<Unit> settle_cashea_body(const CommandScope& s, const SettleCasheaArgs& a) {
  if (auto done = settle_cashea_receivable(s.store(), s.user(), a.id, a.settlement_note); !done) {
    return fail(done.error());
  }
  return Unit{};
}

Outcome<std::vector<LayawayDto>> list_layaways_body(const CommandScope& s, const NoArgs&) {
  return list_layaways(s.store().conn);
}

// A layaway payment belongs to the open shift of the calling terminal
// (CommandScope::terminal_name), as a sale does.
Outcome<std::int64_t> create_layaway_body(const CommandScope& s, const CreateLayawayArgs& a) {
  return create_layaway(s.store(), s.user(), s.terminal_name(), a.req);
}

Outcome<Unit> add_layaway_payment_body(const CommandScope& s, const AddLayawayPaymentArgs& a) {
  if (auto done = add_layaway_payment(s.store(), s.user(), s.terminal_name(), a.req); !done) {
    return fail(done.error());
  }
  return Unit{};
}

constexpr std::array kCommands = {
    command<NoArgs, std::vector<CasheaReceivableDto>, list_cashea_body>("list_cashea_receivables", kLoggedIn),
    command<SettleCasheaArgs, Unit, settle_cashea_body>("settle_cashea_receivable", kAdmin),
    command<NoArgs, std::vector<LayawayDto>, list_layaways_body>("list_layaways", kLoggedIn),
    command<CreateLayawayArgs, std::int64_t, create_layaway_body>("create_layaway", kCounter),
    command<AddLayawayPaymentArgs, Unit, add_layaway_payment_body>("add_layaway_payment", kCounter),
};

}  // namespace


std::span<const CommandDescriptor> layaway_commands() { return kCommands; }

}  // namespace carbunex

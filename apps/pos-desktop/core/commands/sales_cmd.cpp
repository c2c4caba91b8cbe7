// Commands of the counter's sales: the price preview, the sale, the recent
// sales list, the void and the size exchange. One descriptor each: the
// runner decodes the page's arguments, runs the guard and either forwards
// the call to the main register or runs the body under the database lock;
// the rules live in sales/.
#include <array>
#include <optional>
#include <vector>

#include "app/network_config.h"
#include "commands/command_groups.h"
#include "sales/recent_sales.h"
#include "sales/sale_preview.h"
#include "sales/sale_recording.h"
#include "sales/voids_exchanges.h"

namespace carbunex {

namespace {

constexpr Guard kCounter = guard_roles(kCounterRoles);
constexpr Guard kAdmin = guard_roles(kOwnerSupervisor);

struct PreviewSaleTotalsArgs {
  std::vector<CartLineRequest> items;
  std::vector<PaymentLineInput> payments;
  double requested_change_usd = 0.0;
};
constexpr auto fields(const PreviewSaleTotalsArgs*) {
  using T = PreviewSaleTotalsArgs;
  return record("PreviewSaleTotalsArgs", field("items", &T::items), field("payments", &T::payments),
                field("requested_change_usd", &T::requested_change_usd));
}

struct CreateSaleArgs {
  CreateSaleRequest req;
};
constexpr auto fields(const CreateSaleArgs*) { return record("CreateSaleArgs", field("req", &CreateSaleArgs::req)); }

struct ListRecentSalesArgs {
  std::optional<std::int64_t> limit;  // none: the latest 50
};
constexpr auto fields(const ListRecentSalesArgs*) {
  return record("ListRecentSalesArgs", field("limit", &ListRecentSalesArgs::limit));
}

struct VoidSaleArgs {
  std::int64_t sale_id = 0;
  std::string reason;
};
constexpr auto fields(const VoidSaleArgs*) {
  return record("VoidSaleArgs", field("sale_id", &VoidSaleArgs::sale_id), field("reason", &VoidSaleArgs::reason));
}

struct ProcessExchangeArgs {
  ProcessExchangeRequest req;
};
constexpr auto fields(const ProcessExchangeArgs*) {
  return record("ProcessExchangeArgs", field("req", &ProcessExchangeArgs::req));
}

Outcome<CalculatedSaleTotals> preview_body(const CommandScope& s, const PreviewSaleTotalsArgs& a) {
  return preview_sale_totals(s.store().conn, a.items, a.payments, a.requested_change_usd);
}

// The sale belongs to the register of the calling terminal
// (CommandScope::terminal_name), read afresh on every call.
Outcome<SaleSummaryDto> create_sale_body(const CommandScope& s, const CreateSaleArgs& a) {
  return create_sale(s.store(), s.user(), s.terminal_name(), a.req);
}

Outcome<std::vector<SaleSummaryDto>> list_recent_body(const CommandScope& s, const ListRecentSalesArgs& a) {
  return list_recent_sales(s.store().conn, a.limit);
}

Outcome<Unit> void_sale_body(const CommandScope& s, const VoidSaleArgs& a) {
  if (auto done = void_sale(s.store(), s.user(), a.sale_id, a.reason); !done) return fail(done.error());
  return Unit{};
}

Outcome<double> exchange_body(const CommandScope& s, const ProcessExchangeArgs& a) {
  return process_size_exchange(s.store(), s.user(), a.req);
}

constexpr std::array kCommands = {
    command<PreviewSaleTotalsArgs, CalculatedSaleTotals, preview_body>("preview_sale_totals", kLoggedIn),
    command<CreateSaleArgs, SaleSummaryDto, create_sale_body>("create_sale", kCounter),
    command<ListRecentSalesArgs, std::vector<SaleSummaryDto>, list_recent_body>("list_recent_sales", kLoggedIn),
    command<VoidSaleArgs, Unit, void_sale_body>("void_sale", kAdmin),
    command<ProcessExchangeArgs, double, exchange_body>("process_size_exchange", kCounter),
};

}  // namespace


std::span<const CommandDescriptor> sales_commands() { return kCommands; }

}  // namespace carbunex

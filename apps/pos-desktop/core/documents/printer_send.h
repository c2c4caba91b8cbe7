// Sending a byte job to a thermal printer: a printer of this machine's print
// system (one RAW job) or a network printer reached directly over TCP
// ("tcp://host[:port]" or "net://host[:port]", port 9100 by default).
// Virtual printers (PDF, XPS, OneNote, fax, document writers) are refused.
// Blocks the calling thread up to the 4 s connect plus 5 s send limits; any
// thread may call, nothing is shared.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.h"
#include "base/record.h"

namespace carbunex {

inline constexpr const char* kTicketJobName = "CARBUNEX Ticket";
inline constexpr const char* kLabelJobName = "CARBUNEX Etiquetas";

// Every byte reaches the printer (or its queue) or the call fails.
Done send_raw_to_printer(const std::string& printer_name, std::string_view bytes, const std::string& job_name);

// The ESC/POS ticket job of `text`, sent as "CARBUNEX Ticket".
Done print_ticket_escpos(const std::string& printer_name, std::string_view text);

struct PrinterInfoDto {
  std::string name;
  bool is_default = false;
};
constexpr auto fields(const PrinterInfoDto*) {
  return record("PrinterInfoDto", field("name", &PrinterInfoDto::name),
                field("is_default", &PrinterInfoDto::is_default));
}

// The printers of this machine's print system, in its order; empty when
// there are none or it cannot be asked.
std::vector<PrinterInfoDto> list_printers();

}  // namespace carbunex

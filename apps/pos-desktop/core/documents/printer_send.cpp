#include "documents/printer_send.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "documents/escpos.h"
#include "base/text.h"
#include "platform/net/socket.h"
#include "platform/printers.h"

namespace carbunex {

namespace {

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool is_virtual_printer(std::string_view name) {
  std::string lower = lower_ascii(name);
  // Case-insensitive substring match, so a name such as "Print to PDF" is refused.
  for (const char* word : {"pdf", "xps", "onenote", "fax", "document writer"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}


Done send_to_network_printer(std::string_view rest, std::string_view bytes) {
  std::string address(rest);
  // Without any colon the default port is appended, so "host" becomes "host:9100".
  if (address.find(':') == std::string::npos) address += ":9100";
  const std::string invalid = "Dirección de impresora térmica inválida: " + address;

  // Splitting at the last colon keeps a bracketed IPv6 host's inner colons in the host part, and
  // the brackets are then removed.
  std::size_t colon = address.rfind(':');
  std::string host = address.substr(0, colon);
  std::string port_text = address.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  unsigned port = 0;
  auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // The port must be digits only, from 1 to 65535; "9100x" fails because parsing stops before the
  // end.
  if (host.empty() || ec != std::errc() || end != port_text.data() + port_text.size() || port == 0 || port > 65535) {
    return fail(invalid);
  }

  auto sock = connect_tcp(host, static_cast<std::uint16_t>(port), 4000);
  if (!sock) {
    switch (sock.error().kind) {
      // A resolve failure gets the same invalid-address message as a malformed address.
      case ConnectFailure::resolve: return fail(invalid);
      case ConnectFailure::no_address: return fail("No se resolvió la dirección: " + address);
      case ConnectFailure::connect:
        return fail("No se pudo conectar con impresora térmica de red " + address + ": " + sock.error().detail);
    }
  }
  set_send_timeout(*sock, 5000);
  if (auto sent = send_all(*sock, bytes); !sent) {
    return fail("Error enviando bytes ESC/POS a " + address + ": " + sent.error());
  }
  return {};
}

}  // namespace

Done send_raw_to_printer(const std::string& printer_name, std::string_view bytes, const std::string& job_name) {
  // The virtual check runs on the untrimmed name, while the lookup below uses the trimmed one.
  if (is_virtual_printer(printer_name)) {
    return fail("'" + printer_name + "' no es una impresora térmica ESC/POS física. Use el botón de exportar PDF.");
  }
  std::string name = trim_text(printer_name);
  if (name.starts_with("tcp://")) return send_to_network_printer(std::string_view(name).substr(6), bytes);
  if (name.starts_with("net://")) return send_to_network_printer(std::string_view(name).substr(6), bytes);

  auto printers = platform::list_system_printers();
  // The trimmed name must match a system printer's name exactly, case included.
  bool found = std::any_of(printers.begin(), printers.end(), [&](const auto& p) { return p.name == name; });
  if (!found) return fail("Impresora '" + name + "' no encontrada en este equipo.");
  if (auto sent = platform::print_raw_job(name, bytes, job_name); !sent) {
    return fail("Error enviando a impresora térmica: " + sent.error());
  }
  return {};
}

Done print_ticket_escpos(const std::string& printer_name, std::string_view text) {
  return send_raw_to_printer(printer_name, escpos_ticket_job(text), kTicketJobName);
}

std::vector<PrinterInfoDto> list_printers() {
  std::vector<PrinterInfoDto> out;
  for (auto& p : platform::list_system_printers()) out.push_back(PrinterInfoDto{std::move(p.name), p.is_default});
  return out;
}

}  // namespace carbunex

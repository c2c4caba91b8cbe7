// ESC/POS bytes for 80 mm and 58 mm thermal printers: the code page 850
// encoding of ticket text and the ticket job (initialise, code page, text,
// feed and cut). Pure functions: safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace carbunex {

// Character by character; what code page 850 cannot show prints as "?",
// a tab as a space.
std::string encode_cp850(std::string_view text);

// 1B 40, 1B 74 02, the encoded text, four line feeds, 1D 56 41 10.
std::string escpos_ticket_job(std::string_view text);

// True when the name, lower-cased, contains "pdf": such a printer gets a
// PDF file instead of ESC/POS bytes.
bool is_pdf_printer_name(std::string_view printer_name);

}  // namespace carbunex

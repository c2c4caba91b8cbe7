// Stored JSON text spliced as it is into a body for a peer (the outbox rows
// of a push, the events of a sync reply): a text the peer's JSON reader
// refuses would make the whole body unreadable, so such a text goes as null.
//
// Reading every text in full here is what a push or a pull would spend most
// of its time on. Instead the SELECT asks SQLite's json_valid() of the
// column, which refuses malformed JSON in C far faster; what json_valid()
// passes and the reader refuses (bytes that are not UTF-8, a lone surrogate
// escape) is checked here, the text being read in full only when it holds a
// \u escape, which the program's own payloads rarely do.
// Pure: safe from any thread.
#pragma once

#include <string_view>

namespace carbunex {

// Whether `text`, which SQLite's json_valid() judged `sqlite_json_valid`,
// reads with the program's JSON reader.
bool stored_json_reads(std::string_view text, bool sqlite_json_valid);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool is_utf8(std::string_view text);

}  // namespace carbunex

// JSON text read strictly: a key given twice in one object is refused
// (the library would keep the last one silently) and nesting deeper than a
// bound is refused before it can exhaust the stack. Faults are the reader's
// own description ("duplicate field `x`", "parse error at line 1, ...").
// Pure: safe from any thread.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "base/json_decode.h"
#include "base/outcome.h"

namespace carbunex {

Outcome<Json> parse_strict_json(std::string_view text, int max_depth);

// "[json.exception.parse_error.101] parse error ..." without the tag.
std::string json_reader_detail(const std::exception& e);

}  // namespace carbunex

// The small text functions of every fixed-width document (tickets, labels,
// reports): money written 9.876,54, widths counted in characters (Unicode
// scalar values, never bytes), greedy word wrap, two-column lines and
// upper-casing. Pure functions over UTF-8 text: safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>
#include "base/rounding.h"

namespace carbunex {

// Two decimals, "." between thousands, "," before the cents; "-" in front
// only below -0.0049; "0,00" for NaN and infinities.
std::string format_money(double x);

// The code points of a UTF-8 text; a malformed byte reads as U+FFFD.
std::u32string utf8_to_code_points(std::string_view text);
std::string code_points_to_utf8(std::u32string_view cps);

std::size_t char_count(std::string_view text);
std::string repeat_char(char32_t c, std::size_t n);
std::string take_chars(std::string_view text, std::size_t n);
// Trims Unicode white space at both ends.
std::string trim_text(std::string_view text);
// Full Unicode upper-casing of the scripts a shop's names use (Latin,
// Greek, Cyrillic); ß becomes SS.
std::string upper_text(std::string_view text);

std::vector<std::string> wrap_text(std::string_view text, std::size_t width);
std::string two_columns(std::string_view left, std::string_view right, std::size_t width);

}  // namespace carbunex

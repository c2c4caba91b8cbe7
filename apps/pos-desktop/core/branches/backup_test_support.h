// Helpers of the backup tests: every table of a database as sorted row
// texts, so two databases compare by content, and a few rows of shop data.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "db/sqlite.h"

namespace carbunex::testing {

using TableContents = std::map<std::string, std::vector<std::string>>;

// Table names come from sqlite_master, never from input.
inline TableContents all_tables(const Connection& conn) {
  // Each table of the database becomes a key whose value holds its rows as sorted texts. The table
  // names are read first, so the first statement is done before any table is read.
  TableContents out;
  std::vector<std::string> names;
  auto list = conn.prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  if (!list) {
    ADD_FAILURE() << list.error();
    return out;
  }
  // The loop ends at the last row and also on a failed step; only a failed prepare records a test
  // failure.
  while (auto row = list->step()) {
    if (!*row) break;
    names.push_back(list->get_text(0));
  }
  for (const auto& name : names) {
    // The name is quoted as an identifier, so any table name read from sqlite_master can be
    // selected.
    auto rows = conn.prepare("SELECT * FROM \"" + name + "\"");
    if (!rows) {
      ADD_FAILURE() << rows.error();
      continue;
    }
    // Making the entry here means an empty table still shows up as a key with no rows.
    auto& texts = out[name];
    while (auto row = rows->step()) {
      if (!*row) break;
      std::string line;
      for (int c = 0; c < rows->column_count(); ++c) {
        line += rows->is_null(c) ? std::string("NULL") : rows->get_text(c);
        // The 0x1f separator ends every value, so the row ("a", "bc") gives a different text from
        // the row ("ab", "c").
        line += '\x1f';
      }
      texts.push_back(std::move(line));
    }
    // Sorting makes the comparison ignore the order in which rows are stored.
    std::sort(texts.begin(), texts.end());
  }
  return out;
}

// Adds one row to each of four tables, each carrying the tag through ?1, so calls with different
// tags add distinct rows.
inline void add_shop_rows(const Connection& conn, const std::string& tag) {
  const char* kSql[] = {
      "INSERT INTO categories (name, sync_uuid, created_at) VALUES ('Blusas ' || ?1, lower(hex(randomblob(16))), "
      "'2025-01-01T00:00:00+00:00')",
      "INSERT INTO sync_meta (key, value) VALUES ('nota_' || ?1, 'valor ' || ?1)",
      "INSERT INTO app_audit_log (user_id, action, details, created_at) VALUES (1, 'PRUEBA', ?1, "
      "'2025-01-02T00:00:00+00:00')",
      "INSERT INTO branches (branch_uuid, code, name, sync_secret, created_at) VALUES (?1, 'SUC-' || ?1, 'Sucursal', "
      "'secreto', '2025-01-03T00:00:00+00:00')",
  };
  for (const char* sql : kSql) {
    auto r = conn.execute(sql, {tag});
    // A failed insert is reported but does not stop the inserts after it.
    if (!r) ADD_FAILURE() << sql << ": " << r.error();
  }
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector.
inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace carbunex::testing

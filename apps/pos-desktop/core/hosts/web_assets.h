// The page's files compiled into the executable: one entry per file of the
// built page (or of the placeholder page while there is none), keyed by its
// path relative to the page folder ("index.html", "assets/app.js").
//
// The table is generated at build time and linked into the executable only;
// core code that serves files takes the lookup as a function so it can be
// tested with a table of its own. Read-only, safe from any thread.
#pragma once

#include <string_view>

namespace carbunex {

struct WebAsset {
  std::string_view path;
  std::string_view content_type;
  std::string_view bytes;
};

// Sent with the page's HTML by every host: scripts, fonts and connections only
// from the page's own origin; inline styles; images also as data:, blob:.
inline constexpr const char* kPageContentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' asset: data: blob:";

using WebAssetLookup = const WebAsset* (*)(std::string_view path);

// The embedded file at `path` (no leading slash), or nullptr.
const WebAsset* find_web_asset(std::string_view path);

}  // namespace carbunex

/*
 * Builds a branch package of the requested kind, names it and saves it to the export folder, while
 * also returning it as Base64. export_branch_package first ensures the local branch; build then
 * dispatches on the exact kind text to one of three builders. Each builder has its own allowed
 * roles, and the two outgoing kinds also need a target branch. package_output_path then picks the
 * folder, adds a UTC time stamp when the name is taken and writes the file atomically. A failed
 * write only changes the summary; the package is returned either way.
 */
#include "branches/package_export.h"

#include <ctime>
#include <system_error>

#include "base/base64.h"
#include "branches/branch_report.h"
#include "branches/catalog_snapshot.h"
#include "db/local_branch.h"
#include "platform/folders.h"

namespace carbunex {

namespace fs = std::filesystem;

namespace {

// This suffix is stripped from a taken name so that the time stamp goes in before it.
constexpr std::string_view kPackageExtension = ".cbxsync";

// Formats a time in UTC with a strftime pattern; for example, 18:45:02 with "%H%M%S" gives
// "184502". If the output does not fit the 32-byte buffer, strftime returns 0 and the text is
// empty.
std::string utc_text(std::chrono::system_clock::time_point t, const char* pattern) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
  return std::string(buf, n);
}

// The package bytes with the file name and summary of their kind.
struct BuiltPackage {
  std::string file_name;
  std::string summary;
  std::vector<std::uint8_t> bytes;
};

// Each kind checks the role before the branch, so a cashier with no branch is refused for the
// role. Kinds are compared case-sensitively. branch_report takes no branch id and is built from
// the store alone.
Outcome<BuiltPackage> build(const Store& store, const ActiveUser& user, const std::string& kind,
                            std::optional<std::int64_t> branch_id) {
  if (kind == "branch_init") {
    if (auto ok = check_role_allowed(user.role, kOwnerOnly); !ok) return fail(ok.error());
    if (!branch_id) return fail(kPickInitBranchText);
    auto p = build_branch_init_package(store.conn, *branch_id);
    if (!p) return fail(p.error());
    // The branch code may come from a package made elsewhere, so it is made safe for a file name
    // before it is used.
    return BuiltPackage{"CARBUNEX_Alta_" + package_file_component(p->branch_code) + ".cbxsync",
                        "Paquete inicial de '" + p->branch_name + "' (" + p->branch_code +
                            ") listo para enviar por WhatsApp o correo (" + std::to_string(p->product_count) +
                            " productos).",
                        std::move(p->package)};
  }
  if (kind == "catalog_update") {
    if (auto ok = check_role_allowed(user.role, kOwnerSupervisor); !ok) return fail(ok.error());
    if (!branch_id) return fail(kPickTargetBranchText);
    auto p = build_catalog_update_package(store.conn, *branch_id);
    if (!p) return fail(p.error());
    return BuiltPackage{"CARBUNEX_Catalogo_" + package_file_component(p->branch_code) + ".cbxsync",
                        "Actualización de precios/productos para '" + p->branch_name + "' (" + p->branch_code +
                            ") lista para compartir.",
                        std::move(p->package)};
  }
  if (kind == "branch_report") {
    if (auto ok = check_role_allowed(user.role, kCounterRoles); !ok) return fail(ok.error());
    auto p = export_branch_report_package(store);
    if (!p) return fail(p.error());
    // The report name adds the UTC date from the store clock, such as "_20250301".
    return BuiltPackage{"CARBUNEX_Cierre_" + package_file_component(p->branch_code) + "_" +
                            utc_text(store.clock.now(), "%Y%m%d") + ".cbxsync",
                        "Cierre de '" + p->branch_name + "' (" + p->branch_code + ") listo para enviar al Dueño (" +
                            std::to_string(p->sales_count) + " ventas, " + std::to_string(p->registers_count) +
                            " turnos).",
                        std::move(p->package)};
  }
  // Any other text, including a known kind in different case, is refused here.
  return fail(kUnknownExportKindText);
}

}  // namespace

// Produces one output character per input byte, so "Ñ", which is two UTF-8 bytes, becomes "__". An
// empty code becomes "_", so the file name never has an empty part.
std::string package_file_component(std::string_view code) {
  std::string out;
  out.reserve(code.size());
  for (unsigned char c : code) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    out.push_back(keep ? static_cast<char>(c) : '_');
  }
  if (out.empty()) out = "_";
  return out;
}

fs::path default_export_folder(const fs::path& data_dir) {
  // Each platform lookup may come back empty; the data folder is the last resort.
  if (auto d = platform::downloads_dir()) return *d;
  if (auto d = platform::documents_dir()) return *d;
  return data_dir / "pdf_tickets";
}

Outcome<fs::path> package_output_path(const fs::path& data_dir, std::string_view file_name, std::string_view bytes,
                                      std::chrono::system_clock::time_point now) {
  const fs::path folder = default_export_folder(data_dir);
  std::error_code ec;
  fs::create_directories(folder, ec);  // a failure shows when the file is written
  fs::path path = folder / std::string(file_name);
  // A taken name gets one stamped variant, which is then written without a second existence check.
  if (fs::exists(path, ec)) {
    std::string stem(file_name);
    // The extension is stripped only when the name ends with it. Otherwise ".cbxsync" is still
    // added after the stamp, so "X.cbxsync" taken at 18:45:02 UTC becomes "X_184502.cbxsync".
    if (stem.size() >= kPackageExtension.size() &&
        stem.compare(stem.size() - kPackageExtension.size(), kPackageExtension.size(), kPackageExtension) == 0) {
      stem.erase(stem.size() - kPackageExtension.size());
    }
    path = folder / (stem + "_" + utc_text(now, "%H%M%S") + std::string(kPackageExtension));
  }
  if (auto w = platform::write_file_atomically(path, bytes); !w) {
    return fail("No se pudo guardar el archivo " + path.string() + ": " + w.error());
  }
  return path;
}

Outcome<ExportPackageDto> export_branch_package(const Store& store, const ActiveUser& user, const fs::path& data_dir,
                                                const std::string& kind, std::optional<std::int64_t> branch_id) {
  // If the local branch cannot be ensured, the export stops before anything is built.
  if (auto ok = ensure_local_branch(store); !ok) return fail(ok.error());
  auto built = build(store, user, kind, branch_id);
  if (!built) return fail(built.error());
  // Views the package bytes as characters for Base64 and writing, so they need no copy.
  const std::string_view bytes(reinterpret_cast<const char*>(built->bytes.data()), built->bytes.size());
  ExportPackageDto out;
  out.filename = built->file_name;
  // The Base64 is made before saving, so it is returned whatever happens to the file.
  out.base64_data = base64_encode(bytes);
  auto saved = package_output_path(data_dir, built->file_name, bytes, store.clock.now());
  if (saved) {
    out.saved_path = saved->string();
    out.summary = std::move(built->summary);
  } else {
    // On a failed save, saved_path stays empty and the summary starts with the reason.
    out.summary = saved.error() + ". " + built->summary;
  }
  return out;
}

}  // namespace carbunex

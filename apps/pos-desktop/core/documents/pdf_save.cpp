#include "documents/pdf_save.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "base/file_errors.h"
#include "platform/folders.h"
#include "platform/open_file.h"

namespace carbunex {

namespace fs = std::filesystem;

namespace {

// A uniquely named hidden file beside the target, removed unless it was
// moved into place.
class TempFile {
 public:
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  // errno on failure.
  int create(const fs::path& folder) {
    std::random_device rd;
    for (int attempt = 0; attempt < 50; ++attempt) {
      fs::path p = folder / (".carbunex-pdf-" + std::to_string(rd()) + ".tmp");
      int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) {
        fd_ = fd;
        path_ = p;
        return 0;
      }
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }
  // errno on failure.
  int write_all(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd_) != 0) return errno;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return errno;
    return 0;
  }
  // Moves the file to `target` unless a file of that name exists:
  // 0, EEXIST or another errno.
  int publish(const fs::path& target) {
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      path_.clear();
      return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // A file system without no-replace renames: a hard link fails the same
    // way on an existing name.
    if (::link(path_.c_str(), target.c_str()) != 0) return errno;
    return 0;  // the destructor removes the temporary name
  }

 private:
  int fd_ = -1;
  fs::path path_;
};

}  // namespace

std::string sanitize_file_name(std::string_view base) {
  std::string out;
  out.reserve(base.size());
  // Characters, not bytes: an accented letter is one "_".
  for (std::size_t i = 0; i < base.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(base[i]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte of a character already replaced
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    out.push_back(keep ? static_cast<char>(c) : '_');
  }
  return out;
}

fs::path pdf_export_folder(const fs::path& data_dir) {
  if (auto d = platform::downloads_dir()) return *d;
  if (auto d = platform::documents_dir()) return *d;
  return data_dir / "pdf_tickets";
}

Outcome<fs::path> save_pdf_file(const fs::path& data_dir, std::string_view base_name, std::string_view pdf_bytes) {
  const fs::path folder = pdf_export_folder(data_dir);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail("No se pudo preparar carpeta de PDF: " + file_error_reason(ec) + ".");

  const std::string base = sanitize_file_name(base_name);
  TempFile tmp;
  if (int err = tmp.create(folder); err != 0) {
    return fail("No se pudo crear PDF en " + (folder / (base + ".pdf")).string() + ": " + file_error_reason(err));
  }
  if (int err = tmp.write_all(pdf_bytes); err != 0) return fail(std::string("No se pudo escribir PDF: ") + file_error_reason(err));

  for (int n = 1; n <= 999; ++n) {
    fs::path target = folder / (n == 1 ? base + ".pdf" : base + "_" + std::to_string(n) + ".pdf");
    int err = tmp.publish(target);
    if (err == 0) {
      platform::open_with_default_viewer(target);
      return target;
    }
    if (err != EEXIST) return fail("No se pudo crear PDF en " + target.string() + ": " + file_error_reason(err));
  }
  return fail("No se pudo crear PDF en " + (folder / (base + ".pdf")).string() +
              ": ya existen todos los nombres libres (hasta _999).");
}

}  // namespace carbunex

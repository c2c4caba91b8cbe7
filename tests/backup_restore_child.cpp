// A small program for the restore tests: restores a backup file over the
// store database of a data folder, printing each stage it passes on its own
// line ("stage staged", ...), and at the stage named on its command line it
// stops and waits to be killed. The test kills it there with SIGKILL and
// checks what the data folder holds afterwards.
//
//   backup_restore_child DATA_DIR BACKUP_FILE STOP_STAGE
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/open_database.h"
#include "branches/backup_restore.h"

int main(int argc, char** argv) {
  using namespace carbunex;
  if (argc != 4) {
    std::fprintf(stderr, "uso: %s CARPETA_DE_DATOS RESPALDO ETAPA\n", argv[0]);
    return 2;
  }
  const std::filesystem::path data_dir = argv[1];
  const std::string stop_at = argv[3];
  std::ifstream in(argv[2], std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  auto db = open_database_in(data_dir);
  if (!db) {
    std::printf("error %s\n", db.error().c_str());
    return 1;
  }
  auto lock = (*db)->lock();
  if (!lock) return 1;
  auto restored = restore_backup_file(file, lock->mutable_conn(), RestoreTarget{data_dir}, system_clock(),
                                      [&](RestoreStage stage) {
                                        const std::string name(restore_stage_name(stage));
                                        std::printf("stage %s\n", name.c_str());
                                        std::fflush(stdout);
                                        if (name == stop_at) {
                                          for (;;) ::pause();
                                        }
                                      });
  if (!restored) {
    std::printf("error %s\n", restored.error().c_str());
    return 1;
  }
  std::printf("done\n");
  return 0;
}

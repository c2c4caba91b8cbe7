// A small program for the join tests: joins the store database of a data
// folder to a store on a sync server, printing each stage it passes on its
// own line ("stage linked"), and at the stage named on its command line it
// stops and waits to be killed. The test kills it there with SIGKILL and
// checks what the next start of the register makes of the join.
//
//   sync_join_child DATA_DIR URL STORE_CODE SYNC_TOKEN TERMINAL STOP_STAGE
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/open_database.h"
#include "sync/provisioning.h"

int main(int argc, char** argv) {
  using namespace carbunex;
  if (argc != 7) {
    std::fprintf(stderr, "uso: %s CARPETA_DE_DATOS URL CODIGO TOKEN TERMINAL ETAPA\n", argv[0]);
    return 2;
  }
  const std::string stop_at = argv[6];
  auto db = open_database_in(argv[1]);
  if (!db) {
    std::printf("error %s\n", db.error().c_str());
    return 1;
  }
  JoinCloudStoreInput input{argv[2], argv[3], argv[4], argv[5]};
  auto joined = join_cloud_store_with(**db, input, [&](std::string_view stage) {
    std::printf("stage %.*s\n", static_cast<int>(stage.size()), stage.data());
    std::fflush(stdout);
    if (stage == stop_at) {
      for (;;) ::pause();
    }
  });
  if (!joined) {
    std::printf("error %s\n", joined.error().c_str());
    return 1;
  }
  std::printf("done\n");
  return 0;
}

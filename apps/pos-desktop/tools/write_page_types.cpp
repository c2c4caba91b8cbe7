// Writes the page's generated TypeScript (`make page-types`): the records,
// and the command wrappers when a second path is given.
#include <fstream>
#include <iostream>
#include <string>

#include "commands/page_types.h"

namespace {

bool write_file(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) {
    std::cerr << "No se pudo escribir " << path << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "uso: write_page_types RUTA_REGISTROS [RUTA_COMANDOS]\n";
    return 2;
  }
  if (!write_file(argv[1], carbunex::page_types_typescript())) return 1;
  if (argc == 3 && !write_file(argv[2], carbunex::page_commands_typescript())) return 1;
  return 0;
}

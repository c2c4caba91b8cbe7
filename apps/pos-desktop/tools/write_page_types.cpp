// Writes the page's generated TypeScript types (`make page-types`).
#include <fstream>
#include <iostream>

#include "commands/page_types.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "uso: write_page_types RUTA\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << carbunex::page_types_typescript();
  if (!out) {
    std::cerr << "No se pudo escribir " << argv[1] << "\n";
    return 1;
  }
  return 0;
}

// Build step: embed_interface <interface build folder> <generated .cpp>
// Writes the table of embedded interface files; the output is only replaced when its content
// changes, so an unchanged interface does not recompile the table.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "context/tools/embed_builder.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <interface build folder> <output .cpp>\n", argv[0]);
    return 2;
  }
  auto table = tarvoni::context::build::build_table(argv[1]);
  if (!table) {
    std::fprintf(stderr, "embed_interface: %s\n", table.error().c_str());
    return 1;
  }
  const std::string source = tarvoni::context::build::generated_source(*table);
  {
    std::ifstream existing(argv[2], std::ios::binary);
    if (existing) {
      std::ostringstream old;
      old << existing.rdbuf();
      if (old.str() == source) return 0;
    }
  }
  const std::string temporary = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << source;
    if (!out.flush()) {
      std::fprintf(stderr, "embed_interface: cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), argv[2]) != 0) {
    std::perror("embed_interface: rename");
    return 1;
  }
  return 0;
}

// Configuration-file import: a ".json" file the user picks, read whole under its size limit and
// parsed strictly; what it accepts, exported again and imported, is the same value.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/config_files.hpp"
#include "fuzz/fuzz_input.hpp"

using namespace tarvoni;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path folder = [] {
    const fs::path f = fuzz::private_home() / "config-import";
    fs::create_directories(f);
    return f;
  }();
  const fs::path file = folder / "settings.json";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const auto value = app::read_configuration_file(file.string());
  if (!value) {
    if (value.error().empty()) std::abort();
    return 0;
  }
  const fs::path exported = folder / "exported.JSON";
  if (!app::write_configuration_file(exported.string(), *value)) std::abort();
  const auto again = app::read_configuration_file(exported.string());
  if (!again || *again != *value) std::abort();
  return 0;
}

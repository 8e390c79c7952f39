#include "support/fake_programs.hpp"

#include <fstream>
#include <sstream>

namespace tarvoni::testing {

namespace fs = std::filesystem;

namespace {

// The text as one single-quoted shell word.
std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted.push_back(c);
  }
  return quoted + "'";
}

}  // namespace

void write_fake_program(const fs::path& file, const FakeProgram& behaviour, const fs::path& calls_file) {
  fs::create_directories(file.parent_path());
  std::ostringstream script;
  script << "#!/bin/sh\n"
         << "printf '%s\\0' \"$@\" >> " << shell_quote(calls_file.string()) << "\n"
         << "printf '\\n' >> " << shell_quote(calls_file.string()) << "\n";
  if (!behaviour.stdout_text.empty()) script << "printf '%s' " << shell_quote(behaviour.stdout_text) << "\n";
  if (!behaviour.stderr_text.empty()) script << "printf '%s' " << shell_quote(behaviour.stderr_text) << " >&2\n";
  script << "exit " << behaviour.exit_code << "\n";
  fs::remove(file);
  {
    std::ofstream out(file, std::ios::binary);
    out << script.str();
  }
  fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

std::vector<std::vector<std::string>> read_fake_program_calls(const fs::path& calls_file) {
  std::ifstream in(calls_file, std::ios::binary);
  std::vector<std::vector<std::string>> calls;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t nul = line.find('\0'); nul != std::string::npos; nul = line.find('\0', start)) {
      args.push_back(line.substr(start, nul - start));
      start = nul + 1;
    }
    calls.push_back(std::move(args));
  }
  return calls;
}

FakeProgramBin::FakeProgramBin(fs::path folder) : folder_(std::move(folder)) { fs::create_directories(folder_); }

fs::path FakeProgramBin::add(const std::string& name, const FakeProgram& behaviour) {
  const fs::path file = folder_ / name;
  write_fake_program(file, behaviour, folder_ / (name + ".calls"));
  return file;
}

std::vector<std::vector<std::string>> FakeProgramBin::calls(const std::string& name) const {
  return read_fake_program_calls(folder_ / (name + ".calls"));
}

}  // namespace tarvoni::testing

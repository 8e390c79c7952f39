#pragma once
// Fake outside programs (nvidia-smi, Chrome, CapCut, gio, ffmpeg, ...) for tests: /bin/sh scripts
// made of shell built-ins only, so PATH may name their folder alone and nothing real on the
// machine is found instead. Each run appends its arguments to <folder>/<name>.calls.
//
//   FakeProgramBin bin(dir.path() / "bin");
//   bin.add("nvidia-smi", {.stdout_text = "0, Fake GPU, ...\n"});
//   env.set("PATH", bin.folder().string());
//   ... code under test runs nvidia-smi ...
//   EXPECT_EQ(bin.calls("nvidia-smi").size(), 1u);
#include <filesystem>
#include <string>
#include <vector>

namespace tarvoni::testing {

struct FakeProgram {
  std::string stdout_text;  // written as it is
  std::string stderr_text;
  int exit_code = 0;
};

// Writes the script `file` (made executable) recording its runs into `calls_file`.
void write_fake_program(const std::filesystem::path& file, const FakeProgram& behaviour,
                        const std::filesystem::path& calls_file);

// The arguments of every recorded run, oldest first.
std::vector<std::vector<std::string>> read_fake_program_calls(const std::filesystem::path& calls_file);

class FakeProgramBin {
 public:
  explicit FakeProgramBin(std::filesystem::path folder);
  // <folder>/<name>, replacing an earlier fake of that name.
  std::filesystem::path add(const std::string& name, const FakeProgram& behaviour = {});
  std::vector<std::vector<std::string>> calls(const std::string& name) const;
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

}  // namespace tarvoni::testing

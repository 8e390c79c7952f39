// No path in the system's temporary folder is formed from a process id or a fixed name anywhere
// in the host or the worker: another local user can make such a path first, with links inside.
// Every work folder there comes from platform::PrivateFolder (mkdtemp). This reads the sources of
// src/ and worker/ and fails on:
//   - a text naming /tmp, /var/tmp or /dev/shm (apart from an mktemp template, "…XXXXXX", and the
//     helper's own fallback, "/tmp" alone);
//   - the system's temporary folder asked for anywhere but the private-folder helper
//     (temp_directory_path, "TMPDIR", tmpnam, tempnam, g_get_tmp_dir, P_tmpdir);
//   - system_temp_folder() joined with a name (it is only the parent of a private folder);
//   - a process id made into text in a statement that joins a path or names a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tarvoni::testing {
namespace {

namespace fs = std::filesystem;

struct Literal {
  std::string text;
  int line = 0;
};

// The code with its comments blanked and every literal's text replaced by nothing (lines kept),
// and the literals on their own.
struct SplitSource {
  std::string code;
  std::vector<Literal> literals;
};

SplitSource split_source(const std::string& text) {
  SplitSource out;
  int line = 1;
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto keep_lines = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to && k < n; ++k)
      if (text[k] == '\n') {
        out.code += '\n';
        ++line;
      }
  };
  while (i < n) {
    const char c = text[i];
    if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      while (i < n && text[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      const std::size_t end = text.find("*/", i + 2);
      const std::size_t stop = end == std::string::npos ? n : end + 2;
      keep_lines(i, stop);
      out.code += ' ';
      i = stop;
    } else if (c == 'R' && i + 1 < n && text[i + 1] == '"' &&
               (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_'))) {
      const std::size_t open = text.find('(', i + 2);
      const std::string delimiter = text.substr(i + 2, open - (i + 2));
      const std::string close = ")" + delimiter + "\"";
      const std::size_t end = text.find(close, open);
      const std::size_t stop = end == std::string::npos ? n : end + close.size();
      out.literals.push_back({text.substr(open + 1, (end == std::string::npos ? n : end) - open - 1), line});
      out.code += "\"\"";
      keep_lines(i, stop);
      i = stop;
    } else if (c == '"' || (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1]))))) {
      std::string literal;
      std::size_t k = i + 1;
      while (k < n && text[k] != c && text[k] != '\n') {
        if (text[k] == '\\' && k + 1 < n) literal += text[k++];
        literal += text[k++];
      }
      if (c == '"') out.literals.push_back({literal, line});
      out.code += "\"\"";
      i = k + 1;
    } else {
      if (c == '\n') ++line;
      out.code += c;
      ++i;
    }
  }
  return out;
}

struct Finding {
  int line = 0;
  std::string what;
};

int line_at(const std::string& code, std::size_t offset) {
  return 1 + static_cast<int>(std::count(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// The findings in one source file's text; `helper` is true for the private-folder helper itself.
std::vector<Finding> findings_in(const std::string& text, bool helper) {
  const SplitSource source = split_source(text);
  std::vector<Finding> found;

  static const std::regex temp_path(R"((^|[^A-Za-z0-9_.\-])((/var)?/tmp|/dev/shm)(?![A-Za-z0-9_])[^\s"';)]*)");
  for (const Literal& literal : source.literals) {
    for (std::sregex_iterator it(literal.text.begin(), literal.text.end(), temp_path), end; it != end; ++it) {
      if ((*it)[0].str().find("XXXXXX") != std::string::npos) continue;  // an mktemp template
      if (helper && (*it)[0].str() == "/tmp") continue;                  // the folder itself, as a fallback
      found.push_back({literal.line, "a path in the temporary folder: \"" + (*it)[0].str() + "\""});
    }
    if (!helper && literal.text == "TMPDIR")
      found.push_back({literal.line, "the temporary folder asked for: \"TMPDIR\""});
  }

  const std::string& code = source.code;
  static const std::regex temp_lookup(R"(\b(temp_directory_path|tmpnam|tempnam|g_get_tmp_dir|P_tmpdir)\b)");
  if (!helper)
    for (std::sregex_iterator it(code.begin(), code.end(), temp_lookup), end; it != end; ++it)
      found.push_back({line_at(code, static_cast<std::size_t>(it->position())),
                       "the temporary folder asked for outside the private-folder helper: " + (*it)[0].str()});

  static const std::regex joined_temp(R"(system_temp_folder\s*\(\s*\)\s*/)");
  for (std::sregex_iterator it(code.begin(), code.end(), joined_temp), end; it != end; ++it)
    found.push_back({line_at(code, static_cast<std::size_t>(it->position())),
                     "a name joined to the temporary folder: make a PrivateFolder there instead"});

  // Statements, split at ";", "{" and "}": a process id made into text next to a path join ("/"
  // between operands) or a word about files.
  static const std::regex pid_text(R"((to_string|format|to_chars|snprintf|sprintf)\s*\([^;]*\bgetpid\s*\()");
  static const std::regex path_sign(R"re([\w)"]\s*/\s*[\w("]|\b\w*(path|dir|folder|file|temp|tmp)\w*\b)re",
                                    std::regex::icase);
  std::size_t start = 0;
  while (start < code.size()) {
    std::size_t stop = code.find_first_of(";{}", start);
    if (stop == std::string::npos) stop = code.size();
    const std::string statement = code.substr(start, stop - start);
    if (std::regex_search(statement, pid_text)) {
      // The words about files are looked for outside the getpid call itself.
      const std::string rest = std::regex_replace(statement, std::regex(R"(\bgetpid\s*\(\s*\))"), " ");
      if (std::regex_search(rest, path_sign))
        found.push_back({line_at(code, start + statement.find("getpid")), "a path formed from the process id"});
    }
    start = stop + 1;
  }
  return found;
}

TEST(TempPathsSourceCheck, FindsEveryKindOfPredictablePathAndPassesTheSafeForms) {
  struct Case {
    const char* name;
    const char* source;
    bool found;
  };
  const Case cases[] = {
      {"the old capacity folder",
       R"(const fs::path work = fs::temp_directory_path() / ("tarvoni-capacity-" + std::to_string(::getpid()));)",
       true},
      {"a pid-named partial file beside its target",
       R"(const fs::path p = dest.parent_path() / (dest.stem().string() + ".partial-" + std::to_string(::getpid()) + ".jpg");)",
       true},
      {"a fixed name in the temporary folder", R"(auto f = std::filesystem::temp_directory_path(error);)", true},
      {"a fixed /tmp path", R"(std::ofstream out("/tmp/tarvoni-log.txt");)", true},
      {"/tmp alone, joined later", R"(const fs::path base("/tmp"); auto f = base / "x";)", true},
      {"/var/tmp with a pid in printf form", R"(std::snprintf(name, sizeof name, "/var/tmp/tarvoni-%d", getpid());)",
       true},
      {"/dev/shm", R"(int fd = ::open("/dev/shm/tarvoni", O_RDWR);)", true},
      {"a shell script naming /tmp with its pid", "const char* script = R\"sh(echo x > /tmp/tarvoni-$$.log)sh\";",
       true},
      {"TMPDIR read directly", R"(const char* t = std::getenv("TMPDIR");)", true},
      {"a name joined to the helper's folder", R"(auto f = platform::system_temp_folder() / "fixed";)", true},
      {"a pid in a file name by format", R"(auto file = folder / std::format("run-{}.txt", ::getpid());)", true},
      {"tmpnam", R"(char* name = std::tmpnam(nullptr);)", true},
      {"a private folder in the temporary folder",
       R"(auto work = platform::PrivateFolder::make_in(platform::system_temp_folder(), "tarvoni-capacity-");)", false},
      {"an mktemp template in a shell script",
       "const char* s = R\"(root=$(mktemp -d /var/tmp/tarvoni-update.XXXXXXXX))\";", false},
      {"the pid in an environment mark",
       R"(return std::string(kJobMarkVariable) + "=" + std::to_string(::getpid()) + ".";)", false},
      {"the pid handed to a helper script", R"(HelperInput input{.pid = static_cast<int>(::getpid()), .root = root};)",
       false},
      {"/tmp in a comment", "// The root and every top-level folder (/home, /tmp, /mnt).\nint x = 1;", false},
      {"/tmp in a block comment", "/* \"file:///tmp/a\" names the host */ int y = 2;", false},
      {"a word that only starts like tmp", R"(const char* k = "/tmpl/x"; const char* u = "a/tmp_b";)", false},
      {"a digit separator before a literal", "constexpr int kBig = 2'000'000; const char* s = \"/tmp/x\";", true},
  };
  for (const auto& c : cases) {
    const auto found = findings_in(c.source, false);
    EXPECT_EQ(!found.empty(), c.found) << c.name << ": " << (found.empty() ? std::string("nothing") : found[0].what);
  }
  // Lines are counted past raw strings and block comments.
  const auto placed =
      findings_in("const char* s = R\"(a\nb\n)\";\n/* one\ntwo */\nstd::ofstream f(\"/tmp/x\");", false);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].line, 6);
}

TEST(TempPathsSourceCheck, NoSourceFormsATempPathFromAPidOrAFixedName) {
  const fs::path root(TARVONI_SOURCE_DIR);
  const fs::path helper = root / "src" / "platform" / "private_folder.cpp";
  std::size_t read = 0;
  std::ostringstream report;
  for (const char* tree : {"src", "worker"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / tree)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() ||
          (extension != ".cpp" && extension != ".hpp" && extension != ".h" && extension != ".c"))
        continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      ++read;
      for (const Finding& finding : findings_in(text.str(), entry.path() == helper))
        report << fs::relative(entry.path(), root).string() << ":" << finding.line << ": " << finding.what << "\n";
    }
  }
  EXPECT_GT(read, 100u) << "the sources were not found under " << root;
  EXPECT_EQ(report.str(), "") << "use platform::PrivateFolder for work folders in the temporary folder";
}

}  // namespace
}  // namespace tarvoni::testing

#pragma once
// The processing options of a clip job (the JSON object the page sends, the host passes on with
// --options-json and the worker reads), declared once: each field's name, kind, default and who
// reads it. The page's JobOptionFields and DEFAULT_JOB_OPTIONS (web/common/jobOptions.ts) are
// checked against this list (`tarvoni_command_list --job-options`), and the worker's tests check
// that it reads every field marked Worker. A field the bundled worker does not use says why.
#include <span>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace tarvoni::contract {

enum class OptionKind { Flag, Number, Text, TextList, Choice /* a text or a number from a fixed list */ };

enum class OptionReader {
  Worker,  // the worker reads it
  Page,    // the page writes it and reads it itself; the bundled worker has no use for it (reason)
  Host,    // the host adds it on its way to the worker; the page never writes it (reason)
};

struct JobOptionSpec {
  std::string_view name;
  OptionKind kind;
  std::string_view default_json;  // the page's default, as JSON text ("null": none)
  OptionReader reader;
  std::string_view reason = {};  // why a field the worker does not read travels anyway
};

std::span<const JobOptionSpec> job_options();

// A declared field's default as a JSON value (null for a name not declared), so a reader that
// finds the field missing takes the same default the page writes.
Json job_option_default(std::string_view name);

// A text field as a reader takes it: its value in `options` when that is a text, else its
// declared default ("" when that is no text).
std::string job_option_text(const Json& options, std::string_view name);
std::string_view option_kind_name(OptionKind kind);
std::string_view option_reader_name(OptionReader reader);

}  // namespace tarvoni::contract

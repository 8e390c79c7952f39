#pragma once
// The command table: one declarative entry per command (name, form, parameters in decoding
// order, body). A body receives the supplied parameters through CommandContext and then its call
// arguments, decoded by kind, in the order the entry lists them:
//
//   table.add(command("cleanup_cache", Form::Synchronous,
//       [](CommandContext& ctx, std::uint64_t retention_days) -> Result<std::uint64_t> { ... },
//       arg<kind::U64>("retentionDays")));
//
// A command whose arguments make one request record takes the record instead, decoded by the
// record's field list (see core/record_fields.hpp), which names each key once:
//
//   table.add(command("adjust_clip_timing", Form::Asynchronous,
//       [](CommandContext& ctx, results::ClipTimingRequest request) { ... },
//       args_record<results::ClipTimingRequest>()));
//
// A body returns Status (answers null), Result<T> (T encoded as JSON), or, for asynchronous
// commands, Result<Blocking<T>>: its checks ran on the task runtime, and the work in the Blocking
// runs as one task on the blocking pool, whose result is the answer.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/app_handle.hpp"
#include "states/managed_states.hpp"
#include "commands/argument_kinds.hpp"
#include "commands/result_encoding.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::commands {

enum class Form { Synchronous, Asynchronous };

// The supplied parameters: never read from the call.
struct CommandContext {
  app::AppHandle& app;
  states::ManagedStates& states;
};

// Blocking work of an asynchronous command, run on the blocking pool.
template <class T>
struct Blocking {
  std::function<Result<T>()> work;
};
template <>
struct Blocking<void> {
  std::function<Status()> work;
};

// What running a command's decoding and body gave: the answer (JSON text or error text), or blocking
// work that produces it.
struct Outcome {
  Result<std::string> answer = std::string("null");
  std::function<Result<std::string>()> blocking;
};

struct CommandDef {
  std::string name;
  Form form = Form::Synchronous;
  std::vector<std::string> keys;   // the call-argument keys, in decoding order
  std::vector<std::string> kinds;  // the kind name of each key (kind::Text::name() ...)
  std::function<Outcome(CommandContext&, const Json& args)> run;
};

class CommandTable {
 public:
  // A name given twice is a programming error: the later entry is refused (false).
  bool add(CommandDef def);
  const CommandDef* find(std::string_view name) const;
  std::vector<std::string> names() const;
  std::size_t size() const { return commands_.size(); }

 private:
  std::map<std::string, CommandDef, std::less<>> commands_;
};

template <class K>
struct Arg {
  std::string_view key;
};
template <class K>
constexpr Arg<K> arg(std::string_view key) {
  return Arg<K>{key};
}

// The call's arguments as one record R: R::fields() lists its members with their keys, in
// decoding order; each member's kind follows from its type (kind_of).
template <class R>
struct ArgsRecord {};
template <class R>
constexpr ArgsRecord<R> args_record() {
  return {};
}

namespace detail {

template <class R>
struct BodyResult;
template <>
struct BodyResult<Status> {
  static Outcome to_outcome(Status&& status) {
    if (!status) return Outcome{fail(std::move(status).error()), {}};
    return Outcome{std::string("null"), {}};
  }
};
template <class T>
struct BodyResult<Result<Blocking<T>>> {
  static Outcome to_outcome(Result<Blocking<T>>&& result) {
    if (!result) return Outcome{fail(std::move(result).error()), {}};
    auto work = std::move(result->work);
    return Outcome{std::string("null"), [work = std::move(work)]() -> Result<std::string> {
                     if constexpr (std::is_void_v<T>) {
                       auto status = work();
                       if (!status) return fail(std::move(status).error());
                       return std::string("null");
                     } else {
                       auto value = work();
                       if (!value) return fail(std::move(value).error());
                       return encode_answer(*value);
                     }
                   }};
  }
};
template <class T>
struct BodyResult<Result<T>> {
  static Outcome to_outcome(Result<T>&& result) {
    if (!result) return Outcome{fail(std::move(result).error()), {}};
    return Outcome{encode_answer(*result), {}};
  }
};
// Text encoded by the body itself goes out as it is.
template <>
struct BodyResult<Result<CompactJsonText>> {
  static Outcome to_outcome(Result<CompactJsonText>&& result) {
    if (!result) return Outcome{fail(std::move(result).error()), {}};
    return Outcome{std::move(result->text), {}};
  }
};

}  // namespace detail

// One table entry. Arguments are decoded in the order given; the first that fails answers the
// call with its text, and neither later arguments nor the body are looked at.
template <class Body, class... Kinds>
CommandDef command(std::string name, Form form, Body body, Arg<Kinds>... args) {
  CommandDef def;
  def.name = name;
  def.form = form;
  (def.keys.emplace_back(args.key), ...);
  (def.kinds.push_back(Kinds::name()), ...);
  std::array<std::string_view, sizeof...(Kinds)> keys{args.key...};
  def.run = [name, keys, body = std::move(body)](CommandContext& ctx, const Json& call) -> Outcome {
    std::tuple<std::optional<typename Kinds::type>...> values;
    std::optional<std::string> error;
    auto decode_into = [&]<std::size_t... I>(std::index_sequence<I...>) {
      // Left to right, stopping at the first failure.
      (void)([&] {
        using K = std::tuple_element_t<I, std::tuple<Kinds...>>;
        auto decoded = decode_argument<K>(call, name, keys[I]);
        if (!decoded) {
          error = std::move(decoded).error();
          return false;
        }
        std::get<I>(values).emplace(std::move(*decoded));
        return true;
      }() && ...);
    };
    decode_into(std::index_sequence_for<Kinds...>{});
    if (error) return Outcome{fail(std::move(*error)), {}};
    auto invoke = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return body(ctx, std::move(*std::get<I>(values))...);
    };
    using R = std::decay_t<decltype(invoke(std::index_sequence_for<Kinds...>{}))>;
    return detail::BodyResult<R>::to_outcome(invoke(std::index_sequence_for<Kinds...>{}));
  };
  return def;
}

// One table entry whose body takes the call's arguments as one record. Decoded and refused as
// the entry of single arguments above: in the field list's order, the first failure answering.
template <class Body, class R>
CommandDef command(std::string name, Form form, Body body, ArgsRecord<R>) {
  CommandDef def;
  def.name = name;
  def.form = form;
  std::apply(
      [&](const auto&... fields) {
        (def.keys.emplace_back(fields.name), ...);
        (def.kinds.push_back(kind_of_t<typename std::decay_t<decltype(fields)>::value_type>::name()), ...);
      },
      R::fields());
  def.run = [name, body = std::move(body)](CommandContext& ctx, const Json& call) -> Outcome {
    R record{};
    std::optional<std::string> error;
    std::apply(
        [&](const auto&... fields) {
          (void)([&](const auto& field) {
            using K = kind_of_t<typename std::decay_t<decltype(field)>::value_type>;
            auto decoded = decode_argument<K>(call, name, field.name);
            if (!decoded) {
              error = std::move(decoded).error();
              return false;
            }
            record.*(field.member) = std::move(*decoded);
            return true;
          }(fields) &&
                 ...);
        },
        R::fields());
    if (error) return Outcome{fail(std::move(*error)), {}};
    using Answer = std::decay_t<decltype(body(ctx, std::move(record)))>;
    return detail::BodyResult<Answer>::to_outcome(body(ctx, std::move(record)));
  };
  return def;
}

// The program's table: the commands of every subsystem built so far.
CommandTable default_command_table();

}  // namespace tarvoni::commands

#pragma once
// Live-stream search: the search text is normalised and bounded, the result count clamped, and
// the worker runs once in its search mode; its JSON answer goes back unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::multistream {

inline constexpr const char* kSearchLengthRefused = "Pencarian harus berisi 2 sampai 100 karakter.";

// Runs of Unicode white space become one space; none is left at either end.
std::string normalize_search_query(std::string_view query);
// 12 when absent; then kept within 1 to 20.
std::uint64_t search_result_limit(std::optional<std::uint64_t> limit);

// The normalised query when it holds 2 to 100 characters, else kSearchLengthRefused.
Result<std::string> checked_search_query(std::string_view query);

// The worker run: --multistream-search <query> --search-limit <limit>.
Result<Json> run_multistream_search(app::AppHandle& app, const std::string& query, std::uint64_t limit,
                                    const processing::WorkerSearch& search = {});

}  // namespace tarvoni::multistream

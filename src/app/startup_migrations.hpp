#pragma once
// The two data migrations that run at every start, before the hook queue is restored and before
// any window is shown. Neither stops the start-up: each failure is one line on `err`.
#include <iosfwd>

#include "app/output_migration.hpp"

namespace tarvoni::app {

// First the legacy data-folder migration ("Legacy Tarvoni data migration skipped: <error>" on
// failure), then the output migration ("Tarvoni output migration v2 incomplete: <error>" on
// failure), each line ended by a line break. The output migration's lines about skipped plan
// entries go to `err` as well. Never fails.
void run_startup_migrations(std::ostream& err, const OutputMigrationOptions& options = {});

}  // namespace tarvoni::app

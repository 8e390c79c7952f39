/*
 * Runs two migrations in a fixed order and turns a failure of either into a line on the stream, so
 * the second runs whatever the first answered.
 */
#include "app/startup_migrations.hpp"

#include <ostream>

#include "app/legacy_data_migration.hpp"

namespace tarvoni::app {

void run_startup_migrations(std::ostream& err, const OutputMigrationOptions& options) {
  if (auto legacy = migrate_legacy_data_dir(); !legacy) {
    err << "Legacy Tarvoni data migration skipped: " << legacy.error() << '\n';
  }
  // Copied because the caller's options are const; a warnings stream already set there is kept.
  OutputMigrationOptions output_options = options;
  if (output_options.warnings == nullptr) output_options.warnings = &err;
  if (auto output = run_startup_data_migration(output_options); !output) {
    err << "Tarvoni output migration v2 incomplete: " << output.error() << '\n';
  }
  err.flush();
}

}  // namespace tarvoni::app

// Placeholder: the export command has not landed yet.
#include <cstdio>

#include "player/cli/cli_commands.h"

namespace tamblor::cli {

void AddExportCommand(CLI::App& app, int& exit_status) {
  CLI::App* sub = app.add_subcommand("export", "(not available in this build)");
  sub->allow_extras();
  sub->callback([&exit_status] {
    std::fprintf(stderr, "tamblor-cli: export is not available in this build\n");
    exit_status = kExitRefused;
  });
}

}  // namespace tamblor::cli

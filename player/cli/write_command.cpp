// Placeholder: the write command has not landed yet.
#include <cstdio>

#include "player/cli/cli_commands.h"

namespace tamblor::cli {

void AddWriteCommand(CLI::App& app, int& exit_status) {
  CLI::App* sub = app.add_subcommand("write", "(not available in this build)");
  sub->allow_extras();
  sub->callback([&exit_status] {
    std::fprintf(stderr, "tamblor-cli: write is not available in this build\n");
    exit_status = kExitRefused;
  });
}

}  // namespace tamblor::cli

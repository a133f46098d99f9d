// Placeholder: the devices command has not landed yet.
#include <cstdio>

#include "player/cli/cli_commands.h"

namespace tamblor::cli {

void AddDevicesCommand(CLI::App& app, int& exit_status) {
  CLI::App* sub = app.add_subcommand("devices", "(not available in this build)");
  sub->allow_extras();
  sub->callback([&exit_status] {
    std::fprintf(stderr, "tamblor-cli: devices is not available in this build\n");
    exit_status = kExitRefused;
  });
}

}  // namespace tamblor::cli

// Stand-ins for the operating-system services the player relies on.
#pragma once

#include <functional>
#include <string>

namespace tamblor::platform {

// The default alert sound. Each front end installs its own hook (the desktop player rings the
// window system's bell, the console program writes BEL to a terminal); without one, Beep does
// nothing.
void SetBeepHook(std::function<void()> hook);
void Beep();

// The directory that was current when the program started, recorded once by main. The settings
// files live there. Until it is recorded, the current directory is taken.
void RecordStartDirectory();
const std::string& StartDirectory();
// Start directory + "/" + name.
std::string SettingsPath(const std::string& name);

}  // namespace tamblor::platform

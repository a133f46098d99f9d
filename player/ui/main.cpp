// tamblor: the desktop player. It takes no arguments of its own; files arrive through the Open
// dialog or by drag and drop, and the settings files are those of the current directory.
#include "player/ui/player_app.h"

int main(int argc, char** argv) {
  tamblor::ui::CPlayerApp app(argc, argv);
  return app.InitInstance();
}

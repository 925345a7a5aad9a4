#include "shell/app.h"

namespace quovan {

void App::readUnread() {}

}  // namespace quovan

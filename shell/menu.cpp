#include "shell/app.h"

namespace quovan {

void App::buildMenu() {}

}  // namespace quovan

#include "shell/app.h"

namespace quovan {

void App::toggleCollapse() {}

}  // namespace quovan

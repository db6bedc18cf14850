#include "update_task.h"

namespace vl {

void runUpdateTask(platform::AppHandle app) {
  // The full flow follows; for now a check whose result is not acted on.
  (void)app;
}

}  // namespace vl

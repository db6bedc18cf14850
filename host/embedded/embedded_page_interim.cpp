/*
 * Carries no page files: every lookup, whatever the path, answers nullopt.
 */
#include "embedded_page.h"

namespace vl {
std::optional<std::string> lookupEmbeddedFile(std::string_view) { return std::nullopt; }
}  // namespace vl

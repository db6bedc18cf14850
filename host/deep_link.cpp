#include "deep_link.h"

#include <nlohmann/json.hpp>

#include "host_settings.h"

namespace vl {

std::optional<std::vector<Url>> parseDeepLinkPayload(std::string_view payload) {
  const auto json = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_array()) return std::nullopt;
  std::vector<Url> links;
  links.reserve(json.size());
  for (const auto& element : json) {
    if (!element.is_string()) return std::nullopt;
    auto url = parseUrl(element.get_ref<const std::string&>());
    if (!url) return std::nullopt;
    links.push_back(std::move(*url));
  }
  return links;
}

std::optional<Url> deepLinkTarget(const Url& link, std::string_view startUrl) {
  if (link.scheme != settings::kHostScheme) return std::nullopt;
  const auto start = parseUrl(startUrl);
  if (!start) return std::nullopt;
  return withQuery(*start, link.query, /*dropFragment=*/true);
}

void handleDeepLink(const platform::AppHandle& app, const Url& link, std::string_view startUrl) {
  const auto target = deepLinkTarget(link, startUrl);
  if (!target) return;
  const auto window = app->findWindow(std::string(kMainWindowLabel));
  if (!window) return;
  // Navigate first, then bring the window forward; a step that fails does not stop the next one.
  (void)app->navigateTo(*window, *target);
  (void)app->unminimizeWindow(*window);
  (void)app->focusWindow(*window);
}

void handleDeepLink(const platform::AppHandle& app, const Url& link) {
  handleDeepLink(app, link, settings::kStartUrl);
}

void onSecondLaunch(const platform::AppHandle& app, const std::vector<std::string>& args,
                    const std::string& /*cwd*/) {
  for (const auto& arg : args) {
    // The program path, options and plain words do not parse as absolute URLs and are skipped.
    if (const auto url = parseUrl(arg)) handleDeepLink(app, *url);
  }
  if (const auto window = app->findWindow(std::string(kMainWindowLabel))) (void)app->focusWindow(*window);
}

}  // namespace vl

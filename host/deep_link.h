#pragma once

// Deep links: URLs of the host's own scheme that reach the program at launch, while it runs, or in a
// second launch's arguments. Each one loads the start URL with the link's query in the main window and
// brings the window forward; everything else about the link is ignored.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace vl {

inline constexpr std::string_view kDeepLinkEvent = "deep-link://new-url";

// The payload of a deep-link event: a JSON array of absolute URLs. nullopt when the payload is not
// such an array or any element is not an absolute URL, since the whole event is then ignored.
std::optional<std::vector<Url>> parseDeepLinkPayload(std::string_view payload);

// The start URL with its query replaced by the link's (none when the link has none) and no fragment;
// nullopt when the link is not of the host's scheme or the start URL does not parse.
std::optional<Url> deepLinkTarget(const Url& link, std::string_view startUrl);

// Navigates the main window to the link's target, then unminimises and focuses it. Every failure is
// ignored and the next step still runs; without a main window the link is dropped.
void handleDeepLink(const platform::AppHandle& app, const Url& link, std::string_view startUrl);
void handleDeepLink(const platform::AppHandle& app, const Url& link);

// A second launch's arguments (the program path first): every argument that parses as an absolute URL
// goes to handleDeepLink, then the main window takes the focus. The working directory is not used.
void onSecondLaunch(const platform::AppHandle& app, const std::vector<std::string>& args,
                    const std::string& cwd);

}  // namespace vl

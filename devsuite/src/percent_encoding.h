#pragma once

// The one percent-encoder of the services: every byte but ASCII letters, digits and the characters a
// context keeps becomes "%XX" with upper-case hex digits.

#include <string>
#include <string_view>

namespace vl::devsuite {

// RFC 3986 unreserved characters: safe in any part of a URL, a fragment included.
inline constexpr std::string_view kUnreservedMarks = "-._~";
// RFC 8187 attr-chars: what an extended header parameter (filename*=UTF-8''...) may carry as it is.
inline constexpr std::string_view kAttrCharMarks = "!#$&+-.^_`|~";
// What JavaScript's encodeURIComponent leaves alone, for building query values as the page does.
inline constexpr std::string_view kUriComponentMarks = "-_.!~*'()";

std::string percentEncode(std::string_view text, std::string_view keptMarks);

}  // namespace vl::devsuite

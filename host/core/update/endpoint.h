#pragma once

// Update endpoint templates and the rule for which addresses the updater may contact.

#include <string>
#include <string_view>

namespace vl::update {

// What the placeholders of an endpoint template stand for on this machine.
struct EndpointValues {
  std::string currentVersion;
  std::string target = "linux";
  std::string arch = "x86_64";
  std::string bundleType = "tar";
};

// Replaces "{{current_version}}", "{{target}}", "{{arch}}" and "{{bundle_type}}", written plainly or
// percent-encoded ("%7B%7Bcurrent_version%7D%7D"), by their values.
std::string expandEndpoint(std::string_view endpoint, const EndpointValues& values);

// Whether the updater may fetch `url`: HTTPS always; plain HTTP only when `allowLoopbackHttp` is set
// (the dev profile) and the host is a 127.0.0.0/8 address.
bool isAllowedUpdateUrl(std::string_view url, bool allowLoopbackHttp);

// The setting of this build: true in the dev profile.
bool buildAllowsLoopbackHttp();

}  // namespace vl::update

/*
 * Pins the contents of the record that buildHostConfig assembles: identity, version, per-service
 * settings, the command grant, the default icon and the embedded page lookup. Each test builds a
 * fresh record through shipped() and reads it, so tests share no state. Service settings are
 * stored as JSON text and are parsed before comparison. The last test checks the compile-time
 * settings directly, without a record.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "embedded_page.h"
#include "host_config_record.h"
#include "host_settings.h"

namespace {

// EXPECT is used because gtest's fatal assertions work only in functions returning void. Moving
// the result first lets the record be moved out instead of copied.
vl::HostConfig shipped() {
  auto config = vl::buildHostConfig();
  EXPECT_TRUE(config);
  return std::move(config).value();
}

}  // namespace

TEST(HostConfig, identity_and_package_information) {
  const auto config = shipped();
  EXPECT_EQ(config.productName, "Velmora Desktop");
  // Compared with the build's macro rather than a literal, so a version bump needs no edit here.
  EXPECT_EQ(config.version.toString(), VL_PROJECT_VERSION);
  EXPECT_EQ(config.identifier, "com.velmora.desktop");
  EXPECT_EQ(config.packageName, "Velmora Desktop");
  EXPECT_EQ(config.packageAuthors, "Velmora");
  EXPECT_EQ(config.packageDescription, "Velmora Desktop");
  EXPECT_EQ(config.buildPackageName, "velmora-desktop");
}

TEST(HostConfig, a_version_that_does_not_parse_fails_the_record) {
  // Each string breaks one rule of semantic versioning: nothing at all, two numbers, a leading
  // "v", four numbers, a leading zero, and a hyphen with no pre-release after it.
  for (const char* bad : {"", "0.1", "v0.1.1", "0.1.1.1", "01.1.1", "0.1.1-"}) {
    const auto config = vl::buildHostConfigWithVersion(bad);
    ASSERT_FALSE(config) << bad;
    EXPECT_NE(config.error().message.find("is not a semantic version"), std::string::npos);
  }
  // The pre-release and build parts must survive the round trip through parsing and toString
  // unchanged.
  const auto pre = vl::buildHostConfigWithVersion("0.2.0-beta.1+build.5");
  ASSERT_TRUE(pre);
  EXPECT_EQ(pre->version.toString(), "0.2.0-beta.1+build.5");
}

TEST(HostConfig, service_settings) {
  const auto config = shipped();
  // Only the deep-link service and the updater have settings; the others run on their defaults.
  std::vector<std::string> names;
  for (const auto& [name, _] : config.serviceSettings) names.push_back(name);
  // The comparison is exact and ordered, so giving another service settings fails here until the
  // list is extended.
  EXPECT_EQ(names, (std::vector<std::string>{"deep-link", "updater"}));

  const auto deepLink = nlohmann::json::parse(config.serviceSettings.at("deep-link"));
  // Both sides are parsed, so whitespace and key order in the stored text do not matter.
  EXPECT_EQ(deepLink, nlohmann::json::parse(R"({"desktop": {"schemes": ["velmoradesktop"]}})"));

  const auto updater = nlohmann::json::parse(config.serviceSettings.at("updater"));
  ASSERT_TRUE(updater.at("endpoints").is_array());
  ASSERT_EQ(updater.at("endpoints").size(), 1u);
  const auto endpoint = updater.at("endpoints")[0].get<std::string>();
  // Only the end of the URL is pinned; the host in front may vary.
  EXPECT_TRUE(endpoint.ends_with("/desktop/updates/latest.json")) << endpoint;
  const auto pubkey = updater.at("pubkey").get<std::string>();
  // Only the shape is checked: 152 characters, a multiple of four as padded Base64 requires, all
  // from the Base64 alphabet.
  EXPECT_EQ(pubkey.size(), 152u);
  EXPECT_TRUE(std::all_of(pubkey.begin(), pubkey.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=';
  }));
  EXPECT_EQ(updater.at("windows").at("installMode"), "passive");
}

TEST(HostConfig, one_grant_for_local_documents_of_the_main_window) {
  const auto config = shipped();
  // Fatal, because grants[0] is read next and would be out of range on an empty list.
  ASSERT_EQ(config.grants.size(), 1u);
  const auto& grant = config.grants[0];
  EXPECT_EQ(grant.windowLabel, "main");
  EXPECT_TRUE(grant.localOnly);
  const auto has = [&](std::string_view set) {
    return std::find(grant.commandSets.begin(), grant.commandSets.end(), set) != grant.commandSets.end();
  };
  for (const char* set :
       {"core:app:default", "core:window:default", "core:webview:default", "core:event:default",
        "core:path:default", "core:image:default", "core:resources:default", "core:menu:default",
        "core:tray:default", "opener:default", "deep-link:default"}) {
    EXPECT_TRUE(has(set)) << set;
  }
  // The loop above proves that the needed sets are present; this one goes through the actual list,
  // so an extra set from a withheld service is caught too.
  for (const auto& set : grant.commandSets) {
    EXPECT_FALSE(set.starts_with("dialog:") || set.starts_with("updater:") || set.starts_with("process:"))
        << set;
  }
}

TEST(HostConfig, default_icon_is_32_by_32_rgba_and_the_same_every_time) {
  const auto config = shipped();
  EXPECT_EQ(config.iconWidth, 32);
  EXPECT_EQ(config.iconHeight, 32);
  // 32 * 32 pixels * 4 bytes = 4096. Fatal, since the checks below index into the buffer.
  ASSERT_EQ(config.iconRgba.size(), 4096u);
  const auto again = shipped();
  EXPECT_TRUE(std::equal(config.iconRgba.begin(), config.iconRgba.end(), again.iconRgba.begin()));
  // Corners are transparent (the square is rounded), the centre column is opaque.
  EXPECT_EQ(config.iconRgba[3], 0);
  // Byte 3 of each pixel is its alpha. Row 16, column 16 is pixel 16 * 32 + 16 = 528, so its alpha
  // is byte 528 * 4 + 3 = 2115.
  EXPECT_EQ(config.iconRgba[(16 * 32 + 16) * 4 + 3], 255);
  // More than one colour: it is a picture, not a fill.
  std::set<std::uint32_t> colours;
  // Steps one pixel at a time and packs its four bytes into one number, so the set counts distinct
  // colours. A transparent background and a single fill would give two, hence the bound below.
  for (std::size_t i = 0; i < config.iconRgba.size(); i += 4) {
    colours.insert(config.iconRgba[i] << 24 | config.iconRgba[i + 1] << 16 | config.iconRgba[i + 2] << 8 |
                   config.iconRgba[i + 3]);
  }
  EXPECT_GT(colours.size(), 2u);
}

TEST(HostConfig, the_embedded_page_is_looked_up_by_exact_path) {
  const auto config = shipped();
  ASSERT_TRUE(config.embeddedPage);
  EXPECT_EQ(config.embeddedPage("/index.html"), vl::lookupEmbeddedFile("/index.html"));
  // The leading slash is part of the key; nothing is normalised before the lookup.
  EXPECT_FALSE(config.embeddedPage("index.html"));
  EXPECT_FALSE(config.embeddedPage("/no-such-file"));
}

TEST(HostSettings, profile_values) {
  EXPECT_TRUE(vl::settings::kStartUrl.ends_with("/desktop/"));
  EXPECT_EQ(vl::settings::kHostScheme, "velmoradesktop");
  EXPECT_EQ(vl::settings::kVersion, VL_PROJECT_VERSION);
  // Putting "://" in front requires the host to begin with the suite domain, so a match further
  // along the path does not count.
  EXPECT_NE(vl::settings::kStartUrl.find("://" + std::string(vl::settings::kSuiteDomain)), std::string::npos);
}

/*
 * Runs tables of permission kind and origin through vl::judgePermission and compares each verdict
 * with the expected one. A grant needs both a kind on the allow list and an origin belonging to
 * the suite or the partner, so the refusal tables vary one of the two while the other would pass.
 * The origins come from makePermissionOrigins, once with named hosts and once with loopback
 * addresses.
 */
#include "app_permissions.h"

#include <gtest/gtest.h>

using vl::PermissionOrigins;
using vl::platform::PermissionKind;

namespace {

struct Case {
  PermissionKind kind;
  // Has to be text that parseUrl accepts, even in rows that expect a refusal, because expectCases
  // parses it before judging.
  const char* origin;
  bool granted;
  const char* why;
};

const PermissionOrigins& releaseLike() {
  // Built on the first call and kept for the whole process, so the returned reference stays valid.
  // It is const, so tests can share it in any order.
  static const PermissionOrigins origins = vl::makePermissionOrigins(
      vl::makeDestinations("velmora.example", "auth.velmora.example", "partner.example", "store.example"),
      "partner.example");
  return origins;
}

void expectCases(const PermissionOrigins& origins, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    // Rows of one table fail on the same source line; the trace tells which row it was.
    SCOPED_TRACE(std::string(c.origin) + " (" + c.why + ")");
    const auto origin = vl::parseUrl(c.origin);
    // Guards the dereference below. A fatal assertion returns from this helper only, so the
    // remaining rows of the table are skipped while the calling test carries on.
    ASSERT_TRUE(origin.has_value());
    EXPECT_EQ(vl::judgePermission(origins, c.kind, *origin), c.granted);
  }
}

TEST(AppPermissions, the_frames_allow_list_is_granted_to_suite_and_partner_origins) {
  expectCases(releaseLike(),
              {
                  {PermissionKind::Microphone, "https://velmora.example/", true, "the suite site"},
                  {PermissionKind::Camera, "https://www.velmora.example/", true, "www"},
                  {PermissionKind::ClipboardRead, "https://docs.velmora.example/", true, "a suite app"},
                  {PermissionKind::ClipboardWrite, "https://partner.example/", true, "the partner"},
                  {PermissionKind::Fullscreen, "https://partner.example/", true, "the partner"},
                  {PermissionKind::DisplayCapture, "https://velmora.example/", true, "the suite"},
              });
}

TEST(AppPermissions, kinds_outside_the_allow_list_are_refused_everywhere) {
  // Each kind is tried on the two origins that do receive grants in the test above, so the refusal
  // can only come from the kind.
  for (auto kind : {PermissionKind::Geolocation, PermissionKind::Notifications, PermissionKind::PointerLock,
                    PermissionKind::DeviceInfo, PermissionKind::MediaKeySystem, PermissionKind::StorageAccess,
                    PermissionKind::Other}) {
    expectCases(releaseLike(), {
                                   {kind, "https://velmora.example/", false, "the suite site"},
                                   {kind, "https://partner.example/", false, "the partner"},
                               });
  }
}

TEST(AppPermissions, other_origins_get_nothing) {
  // Camera and microphone are granted to the suite above, so here the origin decides. The
  // look-alike hosts rule out plain text matching: one merely starts with the suite domain,
  // another ends with it but has no dot in front.
  expectCases(releaseLike(),
              {
                  {PermissionKind::Camera, "https://store.example/", false, "the store is no partner"},
                  {PermissionKind::Camera, "https://evil.example/", false, "a stranger"},
                  {PermissionKind::Camera, "https://velmora.example.evil.example/", false,
                   "the suite domain as a prefix"},
                  {PermissionKind::Camera, "https://evilvelmora.example/", false,
                   "the suite domain as a bare suffix"},
                  {PermissionKind::Camera, "https://partner.example.evil/", false, "partner as prefix"},
                  {PermissionKind::Microphone, "ftp://velmora.example/", false, "not a web scheme"},
                  {PermissionKind::Microphone, "file:///home/", false, "a local file"},
                  {PermissionKind::Microphone, "data:text/html,x", false, "a data document"},
              });
}

TEST(AppPermissions, the_dev_profile_grants_the_loopback_suite_and_partner) {
  // The four loopback addresses differ only in their last number, so hosts must be compared whole.
  // The third one is passed both as a destination and as the partner, and the port in the rows is
  // not part of either setting.
  const auto origins = vl::makePermissionOrigins(
      vl::makeDestinations("127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"), "127.0.0.3");
  expectCases(origins,
              {
                  {PermissionKind::ClipboardRead, "http://127.0.0.1:8787/", true, "the suite site"},
                  {PermissionKind::ClipboardRead, "http://127.0.0.3:8787/", true, "the partner"},
                  {PermissionKind::ClipboardRead, "http://127.0.0.2:8787/", false, "the auth service"},
                  {PermissionKind::ClipboardRead, "http://127.0.0.4:8787/", false, "the store"},
              });
}

}  // namespace

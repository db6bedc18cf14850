/*
 * Checks which native commands a web document may run, by passing hand-built requests to decide
 * and examining the verdict, its reason and the command it names. A request is judged on four
 * things together: window label, frame URL, top document URL and command. The tests on missing or
 * withheld sets build narrow grants of their own, while the others use the shipped one. The tests
 * share no mutable state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "command_grant.h"

using vl::CommandGrant;
using namespace vl::command_grant;
using namespace vl::native_commands;

namespace {

// The grant the host ships: window "main", local documents, the default sets.
std::vector<CommandGrant> shippedGrants() {
  // The dialog, updater and process sets are absent here, so the shipped grant alone already gives
  // no access to them.
  return {
      CommandGrant{"main",
                   true,
                   {"core:default", "core:app:default", "core:window:default", "core:webview:default",
                    "core:event:default", "core:path:default", "core:image:default", "core:resources:default",
                    "core:menu:default", "core:tray:default", "opener:default", "deep-link:default"}}};
}

// All four parameters are strings, so swapping frame and top still compiles. The order matters in
// the mixed-origin rows of the refusals table.
CommandRequest request(std::string window, std::string frame, std::string top, std::string command) {
  return CommandRequest{std::move(window), std::move(frame), std::move(top), std::move(command)};
}

constexpr const char* kLocal = "vlhost://app/index.html";

}  // namespace

// The second request has a frame URL with no path and a top URL with a bare slash. Both must count
// as the local origin, so the check cannot demand a path after the host.
TEST(CommandGrant, a_local_document_in_main_may_ask_the_window_title) {
  auto decision = decide(shippedGrants(), request("main", kLocal, kLocal, "window.title"));
  EXPECT_TRUE(decision.allowed) << decision.reason;
  EXPECT_TRUE(
      decide(shippedGrants(), request("main", "vlhost://app", "vlhost://app/", "app.version")).allowed);
}

TEST(CommandGrant, refusals) {
  struct Case {
    const char* why = nullptr;
    CommandRequest request;
  };
  const Case cases[] = {
      // Withheld services, even for the host's own document in the granted window.
      {"message dialog", request("main", kLocal, kLocal, "dialog.message")},
      {"question dialog", request("main", kLocal, kLocal, "dialog.ask")},
      {"update check", request("main", kLocal, kLocal, "updater.check")},
      {"update install", request("main", kLocal, kLocal, "updater.install")},
      {"process exit", request("main", kLocal, kLocal, "process.exit")},
      {"process restart", request("main", kLocal, kLocal, "process.restart")},
      // Remote documents: the start URL, a suite page, an HTTPS page.
      {"the start URL",
       request("main", "http://127.0.0.1:8787/desktop/", "http://127.0.0.1:8787/desktop/", "window.title")},
      {"an https page", request("main", "https://velmora.example/desktop/",
                                "https://velmora.example/desktop/", "window.title")},
      // A frame of another origin inside a local document, and a local frame inside a remote one.
      {"remote frame in a local page", request("main", "https://partner.example/", kLocal, "window.title")},
      {"local frame in a remote page",
       request("main", kLocal, "http://127.0.0.1:8787/desktop/", "window.title")},
      // Look-alikes of the local origin.
      {"other host on our scheme", request("main", "vlhost://apps/index.html", kLocal, "window.title")},
      {"user info trick", request("main", "vlhost://app@evil/index.html", kLocal, "window.title")},
      {"upper-case scheme", request("main", "VLHOST://app/index.html", kLocal, "window.title")},
      {"our origin in a path", request("main", "https://evil.example/vlhost://app/", kLocal, "window.title")},
      {"blank document", request("main", "about:blank", kLocal, "window.title")},
      {"empty sender", request("main", "", kLocal, "window.title")},
      // Windows the grant does not name.
      {"another window", request("other", kLocal, kLocal, "window.title")},
      {"an empty label", request("", kLocal, kLocal, "window.title")},
      // Commands nobody knows.
      {"unknown command", request("main", kLocal, kLocal, "fs.read")},
      {"empty command", request("main", kLocal, kLocal, "")},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the streamed label
  // tells which row it was.
  for (const auto& c : cases) {
    auto decision = decide(shippedGrants(), c.request);
    EXPECT_FALSE(decision.allowed) << c.why;
    // A refusal must also explain itself, so an empty reason fails the row even when the verdict
    // is right.
    EXPECT_FALSE(decision.reason.empty()) << c.why;
  }
}

// Being withheld outranks the grant: window, origin and set name all match here, and the answer is
// still no.
TEST(CommandGrant, withheld_sets_stay_closed_even_when_a_grant_names_them) {
  std::vector<CommandGrant> grants{{"main", true, {"dialog:default", "updater:default", "process:default"}}};
  for (const char* command : {"dialog.message", "updater.check", "process.exit"}) {
    EXPECT_FALSE(decide(grants, request("main", kLocal, kLocal, command)).allowed) << command;
  }
}

// One grant gives both answers, app.version allowed and window.title refused, so the set makes the
// difference and not the window or document. An empty grant list refuses everything asked of it
// here.
TEST(CommandGrant, a_set_the_grant_does_not_name_is_refused) {
  std::vector<CommandGrant> grants{{"main", true, {"core:app:default"}}};
  EXPECT_TRUE(decide(grants, request("main", kLocal, kLocal, "app.version")).allowed);
  EXPECT_FALSE(decide(grants, request("main", kLocal, kLocal, "window.title")).allowed);
  EXPECT_FALSE(decide({}, request("main", kLocal, kLocal, "app.version")).allowed);
}

TEST(CommandGrant, every_known_command_has_a_set) {
  for (const char* command : {"app.name", "app.version", "window.title", "window.label", "deep-link.current",
                              "opener.open-url", "dialog.message", "updater.check", "process.exit"}) {
    // Withheld commands such as dialog.message are found too, with a set of their own; an unknown
    // name such as fs.read yields no value at all. The ASSERT must come before the dereference of
    // the optional.
    auto known = findNativeCommand(command);
    ASSERT_TRUE(known.has_value()) << command;
    EXPECT_FALSE(known->set.empty()) << command;
  }
  EXPECT_FALSE(findNativeCommand("fs.read").has_value());
  EXPECT_TRUE(isWithheldSet("dialog:default"));
  EXPECT_FALSE(isWithheldSet("core:window:default"));
}

TEST(CommandGrant, an_allowed_decision_names_the_command_to_carry_out) {
  auto allowed = decide(shippedGrants(), request("main", kLocal, kLocal, "window.label"));
  ASSERT_TRUE(allowed.allowed) << allowed.reason;
  EXPECT_EQ(allowed.command, NativeCommand::WindowLabel);
  // A refused decision carries no command, even for a known one such as dialog.ask, so a caller
  // has nothing to carry out by mistake.
  EXPECT_FALSE(decide(shippedGrants(), request("main", kLocal, kLocal, "dialog.ask")).command.has_value());
}

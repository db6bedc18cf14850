#include "linux/command_handlers.h"

#include <gtest/gtest.h>

#include "native_commands.h"

using namespace vl::native_commands;
using vl::platform::linux_gtk::hasCommandHandler;

// A command that a grant can open but the backend cannot carry out would be allowed and then answered
// with "not available": every grantable command needs a handler.
TEST(LinuxCommandBridge, every_grantable_command_has_a_handler) {
  for (const auto& command : kNativeCommands) {
    if (isGrantable(command)) {
      EXPECT_TRUE(hasCommandHandler(command.id)) << command.name;
    }
  }
}

// The withheld sets are refused by the grant; a handler for one of them would be dead code that a
// slip in the grant could reach.
TEST(LinuxCommandBridge, withheld_commands_have_no_handler) {
  for (const auto& command : kNativeCommands) {
    if (!isGrantable(command)) {
      EXPECT_FALSE(hasCommandHandler(command.id)) << command.name;
    }
  }
}

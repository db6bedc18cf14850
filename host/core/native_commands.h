#pragma once

// The native commands a document may send over the command bridge: one table, read by the grant
// (which set a command belongs to, whether any grant can open it) and by every backend's bridge (which
// handler carries it out). A command added here is refused as unknown nowhere and must get a handler in
// each backend; the backends' unit tests check that every grantable command has one.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vl::native_commands {

enum class NativeCommand : std::uint8_t {
  AppName,
  AppVersion,
  WindowTitle,
  WindowLabel,
  DeepLinkCurrent,
  OpenerOpenUrl,
  DialogMessage,
  DialogAsk,
  UpdaterCheck,
  UpdaterInstall,
  ProcessExit,
  ProcessRestart,
};

struct NativeCommandInfo {
  NativeCommand id;
  std::string_view name;  // what a document sends, e.g. "window.title"
  std::string_view set;   // the command set a grant names, e.g. "core:window:default"
};

// Commands of withheld sets are listed too, so that a refusal can say why rather than "unknown".
inline constexpr std::array kNativeCommands{
    NativeCommandInfo{NativeCommand::AppName, "app.name", "core:app:default"},
    NativeCommandInfo{NativeCommand::AppVersion, "app.version", "core:app:default"},
    NativeCommandInfo{NativeCommand::WindowTitle, "window.title", "core:window:default"},
    NativeCommandInfo{NativeCommand::WindowLabel, "window.label", "core:window:default"},
    NativeCommandInfo{NativeCommand::DeepLinkCurrent, "deep-link.current", "deep-link:default"},
    NativeCommandInfo{NativeCommand::OpenerOpenUrl, "opener.open-url", "opener:default"},
    NativeCommandInfo{NativeCommand::DialogMessage, "dialog.message", "dialog:default"},
    NativeCommandInfo{NativeCommand::DialogAsk, "dialog.ask", "dialog:default"},
    NativeCommandInfo{NativeCommand::UpdaterCheck, "updater.check", "updater:default"},
    NativeCommandInfo{NativeCommand::UpdaterInstall, "updater.install", "updater:default"},
    NativeCommandInfo{NativeCommand::ProcessExit, "process.exit", "process:default"},
    NativeCommandInfo{NativeCommand::ProcessRestart, "process.restart", "process:default"},
};

// The sets no grant can open: message dialogs, the updater and process control.
inline constexpr std::array<std::string_view, 3> kWithheldPrefixes{"dialog:", "updater:", "process:"};

constexpr bool isWithheldSet(std::string_view commandSet) {
  return std::any_of(kWithheldPrefixes.begin(), kWithheldPrefixes.end(),
                     [&](std::string_view prefix) { return commandSet.starts_with(prefix); });
}

// A command some grant may open: its set is not withheld.
constexpr bool isGrantable(const NativeCommandInfo& command) { return !isWithheldSet(command.set); }

// The entry of the command a document sent by name; nullopt for a name nobody knows.
constexpr std::optional<NativeCommandInfo> findNativeCommand(std::string_view name) {
  for (const auto& command : kNativeCommands) {
    if (command.name == name) return command;
  }
  return std::nullopt;
}

}  // namespace vl::native_commands

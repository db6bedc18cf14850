#include "download_handler.h"

#include <glib/gstdio.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <system_error>

#include "download_name.h"

namespace vl::platform::linux_gtk {
namespace {

bool pathTaken(const std::filesystem::path& path) {
  std::error_code error;
  // A dangling link counts as taken too: writing through it would create its target.
  return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

gboolean onDecideDestination(WebKitDownload* download, const gchar* suggestedName, gpointer /*userData*/) {
  std::string folder = downloadsFolder();
  if (folder.empty() || g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    webkit_download_cancel(download);
    return TRUE;
  }
  auto target = freeDownloadPath(folder, suggestedName ? suggestedName : "", pathTaken);
  // Should another program take the name between the check and the write, WebKit fails the download
  // rather than replace that file.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, target.c_str());
  return TRUE;
}

void onDownloadStarted(WebKitWebContext* /*context*/, WebKitDownload* download, gpointer /*userData*/) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), nullptr);
}

}  // namespace

std::string downloadsFolder() {
  if (const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return configured;
  const char* home = g_get_home_dir();
  return home ? (std::filesystem::path(home) / "Downloads").string() : std::string();
}

void attachDownloadHandler(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(onDownloadStarted), nullptr);
}

}  // namespace vl::platform::linux_gtk

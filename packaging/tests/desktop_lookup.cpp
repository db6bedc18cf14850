// Prints, as one JSON object, what the desktop resolves for an installed application:
//   vl-desktop-lookup <desktop id> <uri scheme> <icon size>...
// {"entry": {"id", "name", "commandline", "icon"}, "schemeHandler": {"id", "commandline"},
//  "iconFiles": {"<size>": "<file>"}}; a part that does not resolve is null. The menu entry and the
// scheme handler come from GIO, the icon files from GTK's icon theme, as a desktop shell finds them.
#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string quoted(const char* text) {
  if (!text) return "null";
  std::string out = "\"";
  for (const char* p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += *p;
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += *p;
    }
  }
  return out + "\"";
}

std::string appJson(GAppInfo* app) {
  if (!app) return "null";
  std::string icon = "null";
  if (GIcon* gicon = g_app_info_get_icon(app)) {
    char* text = g_icon_to_string(gicon);
    icon = quoted(text);
    g_free(text);
  }
  return "{\"id\": " + quoted(g_app_info_get_id(app)) + ", \"name\": " + quoted(g_app_info_get_name(app)) +
         ", \"commandline\": " + quoted(g_app_info_get_commandline(app)) + ", \"icon\": " + icon + "}";
}

std::string iconFilesJson(GAppInfo* app, int argc, char** argv) {
  GIcon* icon = app ? g_app_info_get_icon(app) : nullptr;
  GtkIconTheme* theme = gtk_icon_theme_new();
  std::string out = "{";
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    std::string file = "null";
    if (icon) {
      if (GtkIconInfo* info =
              gtk_icon_theme_lookup_by_gicon(theme, icon, size, static_cast<GtkIconLookupFlags>(0))) {
        file = quoted(gtk_icon_info_get_filename(info));
        g_object_unref(info);
      }
    }
    out += (i > 3 ? ", " : "") + quoted(argv[i]) + ": " + file;
  }
  g_object_unref(theme);
  return out + "}";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: vl-desktop-lookup <desktop id> <uri scheme> <icon size>...\n");
    return 2;
  }
  GAppInfo* entry = G_APP_INFO(g_desktop_app_info_new(argv[1]));
  GAppInfo* handler = g_app_info_get_default_for_uri_scheme(argv[2]);
  std::printf("{\"entry\": %s, \"schemeHandler\": %s, \"iconFiles\": %s}\n", appJson(entry).c_str(),
              appJson(handler).c_str(), iconFilesJson(entry, argc, argv).c_str());
  if (entry) g_object_unref(entry);
  if (handler) g_object_unref(handler);
  return 0;
}

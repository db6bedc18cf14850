#pragma once

// Owners for the C handles of GLib and the libraries built on it (GTK, WebKitGTK, JavaScriptCore):
// one std::unique_ptr per handle, released with its type's own function. Every such handle the host
// keeps, even for a few lines, is held by one of these, so that no early return forgets a release.

#include <glib-object.h>

#include <memory>

namespace vl {

// Calls `Release` (g_object_unref, g_free, g_uri_unref, ...) on a handle that is not null.
template <auto Release>
struct GReleaser {
  template <class T>
  void operator()(T* handle) const {
    if (handle) Release(handle);
  }
};

// An owned handle of type T, given back with `Release`; e.g. GHandle<WebKitUserScript,
// webkit_user_script_unref> for a type with a release function of its own.
template <class T, auto Release>
using GHandle = std::unique_ptr<T, GReleaser<Release>>;

template <class T>
using GObjectPtr = GHandle<T, g_object_unref>;
using GCharPtr = GHandle<gchar, g_free>;
using GErrorPtr = GHandle<GError, g_error_free>;
using GBytesPtr = GHandle<GBytes, g_bytes_unref>;
using GUriPtr = GHandle<GUri, g_uri_unref>;

}  // namespace vl

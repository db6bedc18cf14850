#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vl::devsuite::seed {

// One folder of the demo drive, named by its path from the top level ("Projects/Website").
struct DemoFolder {
  std::string path;
  bool starred = false;
  bool shared = false;
  bool trashed = false;
};

// One file of the demo drive, in the folder `folder` ("" for the top level).
struct DemoFile {
  std::string folder;
  std::string name;
  std::string mime;
  std::string bytes;
  bool starred = false;
  bool shared = false;
  bool trashed = false;
};

// The demo drive, parents before children. Folders that are trashed take their contents with them.
std::vector<DemoFolder> demoFolders();

// Every demo file. `mediaDir` holds the build-time media (desk.jpg, welcome.webm, tune.mp3); a media file
// that is missing there is left out rather than faked.
std::vector<DemoFile> demoFiles(const std::filesystem::path& mediaDir);

// The folder the build put the media files in.
std::filesystem::path defaultMediaDir();

}  // namespace vl::devsuite::seed

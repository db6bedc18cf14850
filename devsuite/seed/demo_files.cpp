/*
 * Builds the demo drive's contents in memory as two tables: folders named by path, and files with
 * their folder path, name, MIME type, bytes and flags. Office files, PDFs, pictures, the archive
 * and the chime are generated whenever demoFiles runs, short texts come from constants, and photo,
 * video and tune are read from the media folder. The path string alone ties a file to its folder,
 * so a folder renamed in one table has to be renamed in the other. Nothing is written to disk or
 * to a database here.
 */
#include "demo_files.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "ooxml.h"
#include "pdf.h"
#include "png.h"
#include "wav.h"
#include "zip_writer.h"

namespace vl::devsuite::seed {

namespace {

constexpr const char* kDocx = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
constexpr const char* kXlsx = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
constexpr const char* kPptx = "application/vnd.openxmlformats-officedocument.presentationml.presentation";

// An empty file gives an empty string, while one that can't be opened gives nullopt, so the caller
// can tell the two apart. Binary mode keeps the bytes as they are.
std::optional<std::string> readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // The streambuf iterator hands over raw bytes; a plain istream_iterator<char> would drop
  // whitespace and so damage media files.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Four entries, so four pages. New text has to stay within printable ASCII, the limit makePdf
// sets.
std::string guidePdf() {
  return makePdf(
      "Getting Started with Velmora",
      {{"Welcome to Velmora",
        {"Velmora Desktop puts your apps and your Drive on one desktop.",
         "Double-click a file to open it in a built-in viewer.", "Drag files onto a folder to move them."}},
       {"Your Drive",
        {"Folders, Recent, Starred, Shared and Trash are in every Finder window.",
         "Desktop stacks group the files at the top level by kind.", "Search finds files by name."}},
       {"Uploading",
        {"Upload files from your computer with the toolbar's upload button.",
         "Large files are sent in chunks and checked with a SHA-256 digest."}},
       {"Keyboard",
        {"Arrow keys move the selection; Enter opens the selected item.",
         "Escape closes menus and dialogs."}}});
}

// "Product Brief" stands twice because the document title and the first page's heading are
// separate arguments.
std::string briefPdf() {
  return makePdf("Product Brief",
                 {{"Product Brief",
                   {"Audience: small teams that live in the browser.", "Goal: one desktop for the suite."}},
                  {"Scope", {"Desktop host, page, Drive and viewers.", "Out of scope: offline editing."}}});
}

// Six entries that between them cover a picture, an empty file, a nested folder and a file at the
// archive's top level. Folders get entries of their own, with the trailing "/" that marks them as
// folders.
std::string photosZip() {
  ZipWriter zip;
  zip.addDirectory("photos/");
  zip.addFile("photos/landscape.png", makeLandscapePng(160, 100));
  zip.addFile("photos/empty.txt", "");
  zip.addDirectory("photos/nested/");
  zip.addFile("photos/nested/caption.txt", "A summer landscape, drawn by code.\n");
  zip.addFile("readme.txt", "Old photos, kept for later.\n");
  return zip.finish();
}

// The text begins right after the opening parenthesis, so no blank line precedes the svg element.
// The 64-unit viewBox is shown at 256 pixels, a scale of 4: the stroke of width 7 is drawn 28
// pixels wide.
constexpr const char* kLogoSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 64 64">
  <title>Velmora logo</title>
  <rect width="64" height="64" rx="14" fill="#3f7dff"/>
  <path d="M14 18l18 30 18-30" fill="none" stroke="#fff" stroke-width="7" stroke-linecap="round" stroke-linejoin="round"/>
</svg>
)";

constexpr const char* kReadme = R"(# Velmora Drive

Welcome! This is a **Markdown** file.

- Files open in built-in viewers.
- Folders can be starred and shared.

```
velmora --help
```
)";

constexpr const char* kSiteNotes = R"(# Website notes

1. Refresh the landing page.
2. Add the download button for the desktop app.
)";

// Content of config.json and nothing more: no limit of the drive is taken from it here. The two
// sizes are 8 MiB and 15 GiB in bytes.
constexpr const char* kConfigJson = R"({
  "name": "velmora-website",
  "version": "2.4.0",
  "features": ["drive", "desktop", "viewers"],
  "limits": { "uploadChunkBytes": 8388608, "quotaBytes": 16106127360 }
}
)";

// A file of no known kind; the NUL bytes make it binary, so its length is given by the array.
const char kBackup[] = "VLMR\x00\x01\x02\x03 opaque backup data";

// Rows end in CRLF, as is usual for CSV. The last row quotes a name with a comma in it, so a
// reader that splits at bare commas would find four columns there instead of three.
constexpr const char* kContactsCsv =
    "Name,Email,City\r\nAda Moreno,ada@example.com,Lisbon\r\nJun Park,jun@example.com,Seoul\r\n"
    "\"Vogt, Lena\",lena@example.com,Hamburg\r\n";

}  // namespace

// The path is fixed at compile time. Without the macro it is empty, and joining it with "desk.jpg"
// then gives the relative path "desk.jpg", which is looked up in the working directory.
std::filesystem::path defaultMediaDir() {
#ifdef VL_SEED_MEDIA_DIR
  return VL_SEED_MEDIA_DIR;
#else
  return {};
#endif
}

// The flags are positional: starred, shared, trashed. "Projects" has to stay ahead of
// "Projects/Website", since the list promises parents before children.
std::vector<DemoFolder> demoFolders() {
  return {{"Documents", true, false, false},
          {"Photos", false, true, false},
          {"Music", false, false, false},
          {"Projects", false, true, false},
          {"Projects/Website", false, false, false},
          {"Old Stuff", false, false, true}};
}

std::vector<DemoFile> demoFiles(const std::filesystem::path& mediaDir) {
  // After the bytes come starred, shared and trashed, in that order. The backup passes its length
  // explicitly: built from the pointer alone, the string would end at the first NUL and hold just
  // "VLMR", and the minus 1 drops the literal's own terminator. old-list.csv isn't marked trashed,
  // because its folder is and takes it along.
  std::vector<DemoFile> files = {
      {"", "Getting Started.pdf", "application/pdf", guidePdf(), true, false, false},
      {"", "Notes.txt", "text/plain", "Call the printer on Monday.\nBring the slides.\n", false, false,
       false},
      {"", "Old Photos.zip", "application/zip", photosZip(), false, false, false},
      {"", "backup.vlmr", "application/octet-stream", std::string(kBackup, sizeof kBackup - 1), false, false,
       false},
      {"", "Old draft.txt", "text/plain", "An old draft nobody needs.\n", false, false, true},
      {"Documents", "Quarterly Plan.docx", kDocx, makeDocx(), true, true, false},
      {"Documents", "Budget 2026.xlsx", kXlsx, makeXlsx(), false, true, false},
      {"Documents", "Contacts.csv", "text/csv", kContactsCsv, false, false, false},
      {"Documents", "Roadmap.pptx", kPptx, makePptx(makeLandscapePng(480, 320)), true, false, false},
      {"Documents", "Product Brief.pdf", "application/pdf", briefPdf(), false, true, false},
      {"Documents", "README.md", "text/markdown", kReadme, false, false, false},
      {"Photos", "Landscape.png", "image/png", makeLandscapePng(640, 400), true, false, false},
      {"Photos", "Logo.svg", "image/svg+xml", kLogoSvg, false, false, false},
      {"Music", "Chime.wav", "audio/wav", makeChimeWav(), false, false, false},
      {"Projects", "config.json", "application/json", kConfigJson, false, false, false},
      {"Projects/Website", "Site notes.md", "text/markdown", kSiteNotes, false, false, false},
      {"Old Stuff", "old-list.csv", "text/csv", "item,count\r\npens,3\r\n", false, false, false},
  };
  // `name` is what the drive shows and `file` is what the media folder holds; they differ, as with
  // "Morning Tune.mp3" and tune.mp3.
  const struct {
    const char* folder;
    const char* name;
    const char* file;
    const char* mime;
    bool starred;
  } media[] = {{"Photos", "Desk.jpg", "desk.jpg", "image/jpeg", false},
               {"", "Welcome.webm", "welcome.webm", "video/webm", true},
               {"Music", "Morning Tune.mp3", "tune.mp3", "audio/mpeg", false}};
  for (const auto& m : media) {
    // Each media file is tried on its own, so a missing one costs its own entry and the others
    // still follow the generated files.
    if (auto bytes = readFile(mediaDir / m.file))
      files.push_back({m.folder, m.name, m.mime, *bytes, m.starred, false, false});
  }
  return files;
}

}  // namespace vl::devsuite::seed

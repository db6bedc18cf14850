// The demo files are real files of their formats: zip structures with correct checksums, OOXML packages
// whose relationships all resolve, a PDF whose cross-reference table points at its objects, a PNG with
// valid chunks and image data.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <string>

#include "binary.h"
#include "demo_files.h"
#include "ooxml.h"
#include "pdf.h"
#include "png.h"
#include "wav.h"
#include "zip_writer.h"

namespace vl::devsuite::seed {
namespace {

std::uint32_t le16(const std::string& s, std::size_t at) {
  // at() throws on a truncated file instead of reading past its end. The casts keep bytes from
  // 0x80 up from being sign-extended into the higher bits.
  return static_cast<unsigned char>(s.at(at)) | (static_cast<unsigned char>(s.at(at + 1)) << 8);
}
std::uint32_t le32(const std::string& s, std::size_t at) { return le16(s, at) | (le16(s, at + 2) << 16); }
// PNG stores its numbers with the high byte first, unlike zip and WAV.
std::uint32_t be32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s.at(at + i));
  return v;
}

// Reads a zip through its central directory, checking every local header and checksum on the way.
std::map<std::string, std::string> readZip(const std::string& zip) {
  std::map<std::string, std::string> entries;
  // The end record is 22 bytes when the archive has no comment, so it is looked for at exactly
  // that distance from the end. An archive with a comment would fail the signature check below.
  const auto end = zip.size() - 22;
  EXPECT_EQ(le32(zip, end), 0x06054b50u);
  const auto count = le16(zip, end + 10);
  std::size_t at = le32(zip, end + 16);
  for (std::uint32_t i = 0; i < count; ++i) {
    EXPECT_EQ(le32(zip, at), 0x02014b50u);
    const auto crc = le32(zip, at + 16);
    // This is the compressed size, and the bytes it spans are used as they are. The reader
    // therefore handles stored entries; a deflated one would fail the checksum.
    const auto size = le32(zip, at + 20);
    const auto nameLength = le16(zip, at + 28);
    const auto extra = le16(zip, at + 30);
    const auto comment = le16(zip, at + 32);
    const auto local = le32(zip, at + 42);
    const auto name = zip.substr(at + 46, nameLength);
    EXPECT_EQ(le32(zip, local), 0x04034b50u) << name;
    EXPECT_EQ(zip.substr(local + 30, le16(zip, local + 26)), name);
    // The name and extra lengths are taken from the local header, because its extra field may
    // differ in length from the one in the central directory.
    const auto data = zip.substr(local + 30 + le16(zip, local + 26) + le16(zip, local + 28), size);
    EXPECT_EQ(crc32(data), crc) << name;
    entries[name] = data;
    // 46 fixed bytes, then three fields of variable length, lead to the next central record.
    at += 46 + nameLength + extra + comment;
  }
  return entries;
}

// Every relationship target of an OOXML package exists, resolved against its source part's folder.
void expectPackageResolves(const std::map<std::string, std::string>& parts) {
  ASSERT_TRUE(parts.count("[Content_Types].xml"));
  ASSERT_TRUE(parts.count("_rels/.rels"));
  const std::regex target("Target=\"([^\"]+)\"");
  for (const auto& [name, xml] : parts) {
    // The length test comes first because size() - 5 would wrap around for a shorter name.
    if (name.size() < 5 || name.substr(name.size() - 5) != ".rels") continue;
    // "word/_rels/document.xml.rels" describes "word/document.xml", whose folder is "word/".
    const auto relsAt = name.find("_rels/");
    // For "_rels/.rels" this is empty, so its targets resolve from the package root.
    const std::string folder = name.substr(0, relsAt);
    for (std::sregex_iterator it(xml.begin(), xml.end(), target), stop; it != stop; ++it) {
      std::string path = folder + (*it)[1].str();
      // Resolve "../" segments.
      for (auto up = path.find("/../"); up != std::string::npos; up = path.find("/../")) {
        // Drops the folder before the "..": in "ppt/slides/../media/image1.png" up is 10 and start
        // is 3, so ten characters from index 4 go, leaving "ppt/media/image1.png". With no earlier
        // slash the cut starts at 0.
        const auto start = path.rfind('/', up - 1);
        path.erase(start == std::string::npos ? 0 : start + 1,
                   up + 4 - (start == std::string::npos ? 0 : start + 1));
      }
      EXPECT_TRUE(parts.count(path)) << name << " -> " << path;
      if (path.size() > 4 && path.substr(path.size() - 4) == ".xml") {
        // An .xml part needs an entry of its own in the content types; other targets, such as
        // pictures, are only checked for existence.
        EXPECT_NE(parts.at("[Content_Types].xml").find("PartName=\"/" + path + "\""), std::string::npos)
            << path;
      }
    }
  }
}

TEST(SeedFormats, crc32_matches_the_standard_check_value) { EXPECT_EQ(crc32("123456789"), 0xCBF43926u); }

TEST(SeedFormats, zip_archives_hold_folders_and_empty_files) {
  ZipWriter writer;
  writer.addDirectory("dir");
  writer.addFile("dir/empty.txt", "");
  writer.addFile("dir/a.txt", "hello");
  auto entries = readZip(writer.finish());
  // The count also guards the empty-file check below, where operator[] would quietly create a
  // missing entry as an empty string.
  EXPECT_EQ(entries.size(), 3u);
  EXPECT_TRUE(entries.count("dir/"));
  EXPECT_EQ(entries["dir/empty.txt"], "");
  EXPECT_EQ(entries["dir/a.txt"], "hello");
}

TEST(SeedFormats, office_packages_are_complete) {
  auto docx = readZip(makeDocx());
  expectPackageResolves(docx);
  EXPECT_NE(docx["word/document.xml"].find("<w:tbl>"), std::string::npos);

  auto xlsx = readZip(makeXlsx());
  expectPackageResolves(xlsx);
  EXPECT_NE(xlsx["xl/workbook.xml"].find("name=\"Budget\""), std::string::npos);
  EXPECT_NE(xlsx["xl/workbook.xml"].find("name=\"Contacts\""), std::string::npos);

  const auto picture = makeLandscapePng(8, 6);
  auto pptx = readZip(makePptx(picture));
  expectPackageResolves(pptx);
  // The picture has to be stored byte for byte as it was passed in.
  EXPECT_EQ(pptx["ppt/media/image1.png"], picture);
  EXPECT_NE(pptx["ppt/presentation.xml"].find("<p:sldSz cx=\"12192000\" cy=\"6858000\"/>"),
            std::string::npos);
  EXPECT_NE(pptx["ppt/slides/slide2.xml"].find("<a:blip r:embed=\"rId2\"/>"), std::string::npos);
  EXPECT_NE(pptx["ppt/slides/slide2.xml"].find("<a:t>Where we are</a:t>"), std::string::npos);
}

TEST(SeedFormats, pdf_cross_references_point_at_their_objects) {
  const auto pdf = makePdf("T", {{"One", {"a (b) \\ c"}}, {"Two", {}}, {"Three", {"x"}}});
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  ASSERT_EQ(pdf.rfind("%PDF-1.4", 0), 0u);
  const auto startxref = pdf.rfind("startxref\n");
  // Ten is the length of "startxref\n"; stoul then stops at the first character that is not a
  // digit.
  const auto xref = std::stoul(pdf.substr(startxref + 10));
  ASSERT_EQ(pdf.substr(xref, 5), "xref\n");
  // Matches entries in use. The free entry that heads the table ends in "f" and is skipped, so the
  // first match belongs to object 1.
  const std::regex entry("(\\d{10}) 00000 n \n");
  int object = 1;
  for (std::sregex_iterator it(pdf.begin() + static_cast<long>(xref), pdf.end(), entry), stop; it != stop;
       ++it) {
    const auto offset = std::stoul((*it)[1].str());
    // The object number plus the six characters of " 0 obj" must stand exactly at the recorded
    // offset.
    EXPECT_EQ(pdf.substr(offset, std::to_string(object).size() + 6), std::to_string(object) + " 0 obj")
        << object;
    ++object;
  }
  // The counter ends one past the last object. Three pages give 5 + 2 * 3 = 11 objects: five for
  // the document and two for each page.
  EXPECT_EQ(object - 1, 5 + 2 * 3);
  EXPECT_NE(pdf.find("/Count 3"), std::string::npos);
  // Unescaped, the parentheses and the backslash would disturb the string that holds the line's
  // text.
  EXPECT_NE(pdf.find("(a \\(b\\) \\\\ c) Tj"), std::string::npos);
}

TEST(SeedFormats, png_chunks_and_image_data_are_valid) {
  // More than one stored deflate block.
  const int w = 300;
  // 250 rows of 1 + 3 * 300 bytes make 225,250, and a stored block holds at most 65,535, so at
  // least four blocks are needed.
  const int h = 250;
  const auto png = makeLandscapePng(w, h);
  ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  std::size_t at = 8;
  std::string idat;
  std::vector<std::string> types;
  while (at < png.size()) {
    const auto length = be32(png, at);
    const auto type = png.substr(at + 4, 4);
    const auto data = png.substr(at + 8, length);
    // The checksum covers the type and the data but not the length field.
    EXPECT_EQ(crc32(type + data), be32(png, at + 8 + length)) << type;
    if (type == "IHDR") {
      EXPECT_EQ(be32(data, 0), static_cast<std::uint32_t>(w));
      EXPECT_EQ(be32(data, 4), static_cast<std::uint32_t>(h));
    }
    if (type == "IDAT") idat += data;
    types.push_back(type);
    // Length, type and checksum take four bytes each around the data.
    at += 12 + length;
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  // Unwrap the stored blocks and compare the raw size: one filter byte and three bytes a pixel per row.
  std::size_t pos = 2;
  std::size_t raw = 0;
  bool last = false;
  while (!last) {
    // The lowest bit of a block's first byte marks the final block. Stored blocks are padded to
    // whole bytes, so the header always starts on a byte boundary.
    last = (idat.at(pos) & 1) != 0;
    const auto len = le16(idat, pos + 1);
    // A stored block repeats its length as a one's complement, so a reader that has lost its place
    // notices here.
    EXPECT_EQ(len ^ 0xffff, le16(idat, pos + 3));
    raw += len;
    pos += 5 + len;
  }
  EXPECT_EQ(raw, static_cast<std::size_t>(h) * (1 + 3 * w));
  EXPECT_EQ(pos + 4, idat.size());  // the Adler-32 trailer follows
}

TEST(SeedFormats, wav_sizes_are_consistent) {
  const auto wav = makeChimeWav(8000);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // The RIFF size leaves out the tag and the size field themselves, eight bytes in all.
  EXPECT_EQ(le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(wav.substr(36, 4), "data");
  // The header takes 44 bytes and the samples run to the end of the file, so no other chunk may
  // follow them.
  EXPECT_EQ(le32(wav, 40), wav.size() - 44);
}

TEST(SeedFormats, the_demo_zip_has_a_folder_entry_and_an_empty_file) {
  for (const auto& file : demoFiles(defaultMediaDir())) {
    if (file.name != "Old Photos.zip") continue;
    auto entries = readZip(file.bytes);
    EXPECT_TRUE(entries.count("photos/"));
    // at() throws when the entry is missing, so an absent file cannot pass for an empty one.
    EXPECT_EQ(entries.at("photos/empty.txt"), "");
    return;
  }
  // Reached when no demo file has that name, so renaming the archive fails the test instead of
  // silently skipping its checks.
  FAIL() << "no demo zip";
}

}  // namespace
}  // namespace vl::devsuite::seed

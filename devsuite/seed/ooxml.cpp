/*
 * Builds a small Word document, a workbook and a presentation as Office packages: zip archives of
 * XML parts, joined from string pieces without an XML library. Each make function adds the content
 * types first, then the root relationships, then the other parts, and gives back the finished
 * archive. A part's path has to agree in its archive entry, its content type and the relationships
 * that target it, and an rId cited in a part has to exist in that part's own .rels file. Text goes
 * into the markup as it is, so it must not need XML escaping.
 */
#include "ooxml.h"

#include <string_view>
#include <vector>

#include "zip_writer.h"

namespace vl::devsuite::seed {

namespace {

constexpr std::string_view kXmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kOfficeRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kDrawingNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kPresentationNs = "http://schemas.openxmlformats.org/presentationml/2006/main";

struct Rel {
  std::string id, type, target;
};

// The declaration has to be the very first bytes of a part, so bodies passed here start directly
// with their root element.
std::string xml(std::string_view body) { return std::string(kXmlDecl) + std::string(body); }

std::string relationships(const std::vector<Rel>& rels) {
  std::string s = std::string(kXmlDecl) + "<Relationships xmlns=\"" + std::string(kRelNs) + "\">";
  for (const auto& r : rels) {
    s += "<Relationship Id=\"" + r.id + "\" Type=\"" + r.type + "\" Target=\"" + r.target + "\"/>";
  }
  return s + "</Relationships>";
}

// Turns a short name such as styles into the full relationship type. Core properties are the
// exception and use kCoreRel, which lies under the package URI instead.
std::string officeRel(std::string_view name) { return std::string(kOfficeRel) + "/" + std::string(name); }

// Defaults give a type by file extension, overrides by exact part name with a leading slash. An
// .xml part without an override would count as plain application/xml, and a reader wouldn't know
// it as, say, a slide. The png default is needed only when the package holds a picture.
std::string contentTypes(const std::vector<std::pair<std::string, std::string>>& overrides,
                         bool png = false) {
  std::string s =
      std::string(kXmlDecl) +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  if (png) s += "<Default Extension=\"png\" ContentType=\"image/png\"/>";
  for (const auto& [part, type] : overrides)
    s += "<Override PartName=\"" + part + "\" ContentType=\"" + type + "\"/>";
  return s + "</Types>";
}

// The created and modified times are fixed, so this part comes out the same on each run for a
// given title.
std::string coreProperties(const std::string& title) {
  return xml(
      "<cp:coreProperties "
      "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:title>" +
      title +
      "</dc:title><dc:creator>Velmora Demo</dc:creator>"
      "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2026-01-05T10:00:00Z</dcterms:created>"
      "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2026-01-05T10:00:00Z</dcterms:modified>"
      "</cp:coreProperties>");
}

constexpr const char* kCoreType = "application/vnd.openxmlformats-package.core-properties+xml";
constexpr const char* kCoreRel =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";

// ---- Word ----

std::string wPara(const std::string& text, const std::string& style = "", bool bold = false) {
  // Builds a paragraph of a single run. Paragraph properties must come before the run, and run
  // properties before the text. The style is an id from docxStyles, such as Heading1, not a
  // display name.
  std::string p = "<w:p>";
  if (!style.empty()) p += "<w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr>";
  p += "<w:r>";
  if (bold) p += "<w:rPr><w:b/></w:rPr>";
  return p + "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// A table cell must hold a paragraph, even for empty text, hence wPara. The width, in twentieths
// of a point, agrees with the gridCol values in docxDocument.
std::string wCell(const std::string& text, bool bold = false) {
  return "<w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/></w:tcPr>" + wPara(text, "", bold) + "</w:tc>";
}

std::string docxDocument() {
  std::string body;
  body += wPara("Quarterly Plan", "Title");
  body += wPara("This document outlines the goals of the Velmora team for the coming quarter.");
  body += wPara("Goals", "Heading1");
  // Bold and italic apply to a whole run, so this sentence is split into five. Runs with a space
  // at an edge ask for it to be preserved; otherwise the words around Drive could run together.
  body +=
      "<w:p><w:r><w:t xml:space=\"preserve\">Ship the desktop app with </w:t></w:r>"
      "<w:r><w:rPr><w:b/></w:rPr><w:t>Drive</w:t></w:r>"
      "<w:r><w:t xml:space=\"preserve\"> integration and </w:t></w:r>"
      "<w:r><w:rPr><w:i/></w:rPr><w:t>built-in viewers</w:t></w:r><w:r><w:t>.</w:t></w:r></w:p>";
  for (const char* item :
       {"Sign-in with email or Google", "Chunked uploads", "Viewers for every file kind"}) {
    // The bullet is typed as text, the UTF-8 bytes of U+2022, because the package has no numbering
    // part for a real list. The space after it also ends the last hex escape, which would swallow
    // a following hex digit.
    body += std::string(
                "<w:p><w:pPr><w:pStyle w:val=\"ListParagraph\"/></w:pPr><w:r><w:t xml:space=\"preserve\">") +
            "\xe2\x80\xa2 " + item + "</w:t></w:r></w:p>";
  }
  body += wPara("Milestones", "Heading1");
  body +=
      "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>"
      "<w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>";
  body += "<w:tr>" + wCell("Milestone", true) + wCell("Date", true) + "</w:tr>";
  body += "<w:tr>" + wCell("Beta") + wCell("February 2") + "</w:tr>";
  body += "<w:tr>" + wCell("Release") + wCell("March 16") + "</w:tr>";
  body += "</w:tbl>";
  body += wPara("Questions go to the product channel.");
  // Section properties must be the last child of the body. Sizes are in twentieths of a point:
  // 12240 by 15840 is 612 by 792 points, or 8.5 by 11 inches, and 1440 gives one-inch margins.
  body +=
      "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
      "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" "
      "w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>";
  return xml(
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" xmlns:r=\"" +
      std::string(kOfficeRel) + "\"><w:body>" + body + "</w:body></w:document>");
}

// The style ids here are the ones that docxDocument cites, so renaming one means changing both.
// Sizes are in half-points: 22 is 11 pt body text, 32 a 16 pt heading and 48 a 24 pt title.
std::string docxStyles() {
  // Styles made here build on Normal and keep its paragraph spacing; rpr adds only what differs.
  // ListParagraph adds nothing.
  auto style = [](const char* id, const char* name, const char* rpr) {
    return std::string("<w:style w:type=\"paragraph\" w:styleId=\"") + id + "\"><w:name w:val=\"" + name +
           "\"/><w:basedOn w:val=\"Normal\"/><w:qFormat/><w:rPr>" + rpr + "</w:rPr></w:style>";
  };
  return xml(
      "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\"/>"
      "<w:sz w:val=\"22\"/></w:rPr></w:rPrDefault></w:docDefaults>"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
      "w:val=\"Normal\"/><w:qFormat/>"
      "<w:pPr><w:spacing w:after=\"160\"/></w:pPr></w:style>" +
      style("Title", "Title", "<w:b/><w:color w:val=\"1F3864\"/><w:sz w:val=\"48\"/>") +
      style("Heading1", "heading 1", "<w:b/><w:color w:val=\"2F5496\"/><w:sz w:val=\"32\"/>") +
      style("ListParagraph", "List Paragraph", "") +
      "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table "
      "Grid\"/><w:tblPr><w:tblBorders>"
      "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
      "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
      "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
      "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
      "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
      "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
      "</w:tblBorders></w:tblPr></w:style></w:styles>");
}

// ---- Spreadsheet ----

std::string cellRef(int col, int row) {
  // Takes a zero-based column and a one-based row: 1 and 6 give B6. Only columns 0 to 25 work,
  // since a single letter is made.
  return std::string(1, static_cast<char>('A' + col)) + std::to_string(row);
}

std::string textCell(int col, int row, const std::string& text, bool header = false) {
  // Inline strings keep the text in the cell itself, so the workbook needs no shared string part.
  // Style 1 is the second entry of cellXfs in xlsxStyles, the bold one.
  return "<c r=\"" + cellRef(col, row) + "\" t=\"inlineStr\"" + (header ? " s=\"1\"" : "") + "><is><t>" +
         text + "</t></is></c>";
}

// A cell without a type attribute is a number. The value is written as it stands, so it needs a
// point for decimals, as in 2150.5.
std::string numberCell(int col, int row, const std::string& value) {
  return "<c r=\"" + cellRef(col, row) + "\"><v>" + value + "</v></c>";
}

std::string sheet(const std::string& rows, const std::string& dimension) {
  return xml(
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><dimension ref=\"" +
      dimension + "\"/><sheetData>" + rows + "</sheetData></worksheet>");
}

std::string budgetSheet() {
  const std::vector<std::pair<std::string, std::string>> items = {
      {"Hosting", "1200"}, {"Design", "3400"}, {"Marketing", "2150.5"}, {"Support", "980"}};
  std::string rows = "<row r=\"1\">" + textCell(0, 1, "Item", true) + textCell(1, 1, "Cost", true) + "</row>";
  // Row 1 is the header, so the four items fill rows 2 to 5 and r ends at 6, the total row.
  int r = 2;
  for (const auto& [item, cost] : items) {
    rows +=
        "<row r=\"" + std::to_string(r) + "\">" + textCell(0, r, item) + numberCell(1, r, cost) + "</row>";
    ++r;
  }
  // The cell stores the formula and its result, so a viewer that doesn't calculate can still show
  // the total: 1200 + 3400 + 2150.5 + 980 = 7730.5. Neither the B2:B5 range nor the result follows
  // items, so changing the list means changing both.
  rows += "<row r=\"" + std::to_string(r) + "\">" + textCell(0, r, "Total", true) + "<c r=\"" +
          cellRef(1, r) + "\"><f>SUM(B2:B5)</f><v>7730.5</v></c></row>";
  return sheet(rows, "A1:B" + std::to_string(r));
}

std::string contactsSheet() {
  const std::vector<std::vector<std::string>> people = {{"Name", "Email", "City"},
                                                        {"Ada Moreno", "ada@example.com", "Lisbon"},
                                                        {"Jun Park", "jun@example.com", "Seoul"},
                                                        {"Lena Vogt", "lena@example.com", "Hamburg"}};
  std::string rows;
  for (std::size_t r = 0; r < people.size(); ++r) {
    const int row = static_cast<int>(r) + 1;
    rows += "<row r=\"" + std::to_string(row) + "\">";
    for (std::size_t c = 0; c < people[r].size(); ++c)
      rows += textCell(static_cast<int>(c), row, people[r][c], r == 0);
    rows += "</row>";
  }
  // The range is written out for four rows of three columns and has to change along with people.
  return sheet(rows, "A1:C4");
}

// Cells pick a style by its position in cellXfs: 0 is plain, 1 uses the bold font. An entry
// inserted before these would restyle existing cells, and each count has to equal the number of
// entries. Excel reserves the first two fills, none and gray125, so both stay although the styles
// use only fill 0.
std::string xlsxStyles() {
  return xml(
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
      "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
      "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
      "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
      "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
      "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/></cellXfs>"
      "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
      "</styleSheet>");
}

// ---- Presentation ----

constexpr std::int64_t kSlideCx = 12192000, kSlideCy = 6858000;  // 16:9

// Declares the a, r and p prefixes for the root of the presentation, master, layout and slides.
// Fragments such as groupProps and textShape rely on them.
std::string pNs() {
  return "xmlns:a=\"" + std::string(kDrawingNs) + "\" xmlns:r=\"" + std::string(kOfficeRel) +
         "\" xmlns:p=\"" + std::string(kPresentationNs) + "\"";
}

// A shape tree has to open with these group properties, even when it holds no shapes. They take id
// 1, so the shapes on a slide start at 2.
std::string groupProps() {
  return "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
         "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/>"
         "<a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>";
}

std::string xfrm(std::int64_t x, std::int64_t y, std::int64_t cx, std::int64_t cy) {
  return "<a:xfrm><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" +
         std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/></a:xfrm>";
}

// A stretch of text in one format. The colour is six hex digits without a number sign; empty
// inherits.
struct Run {
  std::string text;
  int size = 0;  // hundredths of a point; 0 inherits
  bool bold = false;
  std::string color;
};

// Builds one text box, whose id must be unique on its slide. A paragraph pairs an alignment with
// its runs, hence the nested braces in the calls. An empty placeholder, alignment or fill leaves
// out its element, and an empty frame leaves out the geometry too.
std::string textShape(int id, const std::string& name, const std::string& placeholder,
                      const std::string& frame,
                      const std::vector<std::pair<std::string, std::vector<Run>>>& paragraphs,
                      const std::string& fill = "") {
  std::string s = "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"" + name +
                  "\"/><p:cNvSpPr/><p:nvPr>" +
                  (placeholder.empty() ? "" : "<p:ph type=\"" + placeholder + "\"/>") +
                  "</p:nvPr></p:nvSpPr><p:spPr>" + frame;
  if (!frame.empty()) s += "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>";
  // The fill has to follow the geometry inside p:spPr, so these two steps can't be swapped.
  if (!fill.empty()) s += "<a:solidFill><a:srgbClr val=\"" + fill + "\"/></a:solidFill>";
  s += "</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/>";
  for (const auto& [align, runs] : paragraphs) {
    s += "<a:p>";
    if (!align.empty()) s += "<a:pPr algn=\"" + align + "\"/>";
    for (const auto& run : runs) {
      // Size and weight are attributes and must be written before the tag is closed; colour is a
      // child element and comes after. A size of 5400 gives 54 pt.
      s += "<a:r><a:rPr lang=\"en-US\"";
      if (run.size) s += " sz=\"" + std::to_string(run.size) + "\"";
      if (run.bold) s += " b=\"1\"";
      s += ">";
      if (!run.color.empty()) s += "<a:solidFill><a:srgbClr val=\"" + run.color + "\"/></a:solidFill>";
      s += "</a:rPr><a:t>" + run.text + "</a:t></a:r>";
    }
    s += "</a:p>";
  }
  return s + "</p:txBody></p:sp>";
}

// The background must come before the shape tree. Shapes are drawn in the order of their markup,
// later ones on top.
std::string slide(const std::string& background, const std::string& shapes) {
  return xml("<p:sld " + pNs() + "><p:cSld><p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"" + background +
             "\"/></a:solidFill><a:effectLst/></p:bgPr></p:bg><p:spTree>" + groupProps() + shapes +
             "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>");
}

// Both boxes are centred: the title starts at 914400 and leaves 12192000 - 914400 - 10363200 =
// 914400 on the right.
std::string titleSlide() {
  return slide("1F2A44", textShape(2, "Title 1", "ctrTitle", xfrm(914400, 2130425, 10363200, 1470025),
                                   {{"ctr", {{"Velmora Roadmap", 5400, true, "FFFFFF"}}}}) +
                             textShape(3, "Subtitle 2", "subTitle", xfrm(1828800, 3886200, 8534400, 1752600),
                                       {{"ctr", {{"Desktop, Drive and viewers", 2400, false, "C9D6FF"}}}}));
}

// Text stands on the left, the picture on the right. The text box ends at 609600 + 5181600 =
// 5791200, which leaves a gap of 304800 before the picture at 6096000.
std::string pictureSlide() {
  std::string shapes = textShape(2, "Title 1", "title", xfrm(609600, 304800, 10972800, 1143000),
                                 {{"", {{"Where we are", 3600, true, "1F2A44"}}}});
  shapes += textShape(3, "Content 2", "body", xfrm(609600, 1600200, 5181600, 4525963),
                      {{"", {{"Drive browsing and search", 2000, false, ""}}},
                       {"", {{"Uploads in chunks, ", 2000, false, ""}, {"verified", 2000, true, "1F9D55"}}},
                       {"", {{"Viewers for every file kind", 2000, false, ""}}}});
  // rId2 is resolved through slide2.xml.rels, where makePptx points it at the image. The picture
  // is stretched to fill its 3:2 frame, 5486400 by 3657600; the 480 by 320 picture from demoFiles
  // has that ratio, and another would be distorted.
  shapes +=
      "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"Picture 3\" descr=\"Landscape\"/><p:cNvPicPr>"
      "<a:picLocks noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr/></p:nvPicPr><p:blipFill>"
      "<a:blip r:embed=\"rId2\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>" +
      xfrm(6096000, 1600200, 5486400, 3657600) +
      "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
  shapes += textShape(5, "Note 4", "", xfrm(6096000, 5410200, 5486400, 609600),
                      {{"ctr", {{"Generated demo picture", 1400, false, "FFFFFF"}}}}, "3F7DFF");
  return slide("FFFFFF", shapes);
}

std::string theme() {
  auto sys = [](const char* tag, const char* val) {
    return std::string("<a:") + tag + "><a:srgbClr val=\"" + val + "\"/></a:" + tag + ">";
  };
  std::string colors = sys("dk1", "000000") + sys("lt1", "FFFFFF") + sys("dk2", "1F2A44") +
                       sys("lt2", "E7E6E6") + sys("accent1", "3F7DFF") + sys("accent2", "ED7D31") +
                       sys("accent3", "A5A5A5") + sys("accent4", "FFC000") + sys("accent5", "5B9BD5") +
                       sys("accent6", "70AD47") + sys("hlink", "0563C1") + sys("folHlink", "954F72");
  // phClr stands for the colour given by whatever refers to the style. The format scheme needs at
  // least three entries in each of its lists, which is why the same one is repeated.
  const std::string solid = "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
  const std::string line = "<a:ln w=\"6350\">" + solid + "</a:ln>";
  return xml(
      "<a:theme xmlns:a=\"" + std::string(kDrawingNs) +
      "\" name=\"Velmora\"><a:themeElements><a:clrScheme name=\"Velmora\">" + colors +
      "</a:clrScheme><a:fontScheme name=\"Velmora\"><a:majorFont><a:latin typeface=\"Calibri Light\"/>"
      "<a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:majorFont><a:minorFont><a:latin typeface=\"Calibri\"/>"
      "<a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:minorFont></a:fontScheme>"
      "<a:fmtScheme name=\"Velmora\"><a:fillStyleLst>" +
      solid + solid + solid + "</a:fillStyleLst><a:lnStyleLst>" + line + line + line +
      "</a:lnStyleLst><a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle>"
      "<a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle>"
      "</a:effectStyleLst><a:bgFillStyleLst>" +
      solid + solid + solid + "</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>");
}

// Background index 1001 picks the first bgFillStyleLst entry of the theme, a solid fill in the
// colour given here, bg1. The colour map turns bg1 into lt1, which is FFFFFF in the theme, so the
// master is white. The layout's rId1 is looked up in the master's own .rels.
std::string slideMaster() {
  return xml(
      "<p:sldMaster " + pNs() +
      "><p:cSld><p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/></p:bgRef>"
      "</p:bg><p:spTree>" +
      groupProps() +
      "</p:spTree></p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
      "accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" "
      "hlink=\"hlink\" folHlink=\"folHlink\"/><p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" "
      "r:id=\"rId1\"/></p:sldLayoutIdLst></p:sldMaster>");
}

// An empty layout that both slides link to; it keeps the master's colour map.
std::string slideLayout() {
  return xml("<p:sldLayout " + pNs() + " preserve=\"1\"><p:cSld name=\"Blank\"><p:spTree>" + groupProps() +
             "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>");
}

// Slides show in the order of sldIdLst, not of their part names. Slide ids start at 256. The
// master id 2147483648 and the layout id 2147483649 in slideMaster share one number range and must
// differ.
std::string presentation() {
  return xml("<p:presentation " + pNs() +
             "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>"
             "<p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"/><p:sldId id=\"257\" r:id=\"rId3\"/></p:sldIdLst>"
             "<p:sldSz cx=\"" +
             std::to_string(kSlideCx) + "\" cy=\"" + std::to_string(kSlideCy) +
             "\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>");
}

}  // namespace

std::string makeDocx() {
  ZipWriter zip;
  zip.addFile(
      "[Content_Types].xml",
      contentTypes(
          {{"/word/document.xml",
            "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"},
           {"/word/styles.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"},
           {"/docProps/core.xml", kCoreType}}));
  // A reader starts from this part: the officeDocument relationship leads it to the main document,
  // whatever that is called.
  zip.addFile("_rels/.rels", relationships({{"rId1", officeRel("officeDocument"), "word/document.xml"},
                                            {"rId2", kCoreRel, "docProps/core.xml"}}));
  zip.addFile("word/document.xml", docxDocument());
  // Nothing in document.xml cites this id, as the styles part is found by its relationship type.
  zip.addFile("word/_rels/document.xml.rels", relationships({{"rId1", officeRel("styles"), "styles.xml"}}));
  zip.addFile("word/styles.xml", docxStyles());
  zip.addFile("docProps/core.xml", coreProperties("Quarterly Plan"));
  return zip.finish();
}

std::string makeXlsx() {
  const std::string sheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
  ZipWriter zip;
  zip.addFile(
      "[Content_Types].xml",
      contentTypes(
          {{"/xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"},
           {"/xl/worksheets/sheet1.xml", sheetType},
           {"/xl/worksheets/sheet2.xml", sheetType},
           {"/xl/styles.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"},
           {"/docProps/core.xml", kCoreType}}));
  zip.addFile("_rels/.rels", relationships({{"rId1", officeRel("officeDocument"), "xl/workbook.xml"},
                                            {"rId2", kCoreRel, "docProps/core.xml"}}));
  zip.addFile("xl/workbook.xml",
              xml("<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
                  std::string(kOfficeRel) +
                  "\"><sheets><sheet name=\"Budget\" sheetId=\"1\" r:id=\"rId1\"/>"
                  "<sheet name=\"Contacts\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"));
  // The sheet entries in workbook.xml cite rId1 and rId2, so swapping the targets would swap the
  // contents of the Budget and Contacts tabs.
  zip.addFile("xl/_rels/workbook.xml.rels",
              relationships({{"rId1", officeRel("worksheet"), "worksheets/sheet1.xml"},
                             {"rId2", officeRel("worksheet"), "worksheets/sheet2.xml"},
                             {"rId3", officeRel("styles"), "styles.xml"}}));
  zip.addFile("xl/worksheets/sheet1.xml", budgetSheet());
  zip.addFile("xl/worksheets/sheet2.xml", contactsSheet());
  zip.addFile("xl/styles.xml", xlsxStyles());
  zip.addFile("docProps/core.xml", coreProperties("Budget"));
  return zip.finish();
}

// The picture's bytes are stored under a .png name with a PNG content type, so they have to be a
// PNG image.
std::string makePptx(const std::string& picturePng) {
  const std::string slideType = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";
  ZipWriter zip;
  zip.addFile(
      "[Content_Types].xml",
      contentTypes({{"/ppt/presentation.xml",
                     "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"},
                    {"/ppt/slideMasters/slideMaster1.xml",
                     "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml"},
                    {"/ppt/slideLayouts/slideLayout1.xml",
                     "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"},
                    {"/ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"},
                    {"/ppt/slides/slide1.xml", slideType},
                    {"/ppt/slides/slide2.xml", slideType},
                    {"/docProps/core.xml", kCoreType}},
                   true));
  zip.addFile("_rels/.rels", relationships({{"rId1", officeRel("officeDocument"), "ppt/presentation.xml"},
                                            {"rId2", kCoreRel, "docProps/core.xml"}}));
  zip.addFile("ppt/presentation.xml", presentation());
  // presentation cites rId1 for the master and rId2 and rId3 for the slides, so these ids must
  // stay in step with it.
  zip.addFile("ppt/_rels/presentation.xml.rels",
              relationships({{"rId1", officeRel("slideMaster"), "slideMasters/slideMaster1.xml"},
                             {"rId2", officeRel("slide"), "slides/slide1.xml"},
                             {"rId3", officeRel("slide"), "slides/slide2.xml"},
                             {"rId4", officeRel("theme"), "theme/theme1.xml"}}));
  zip.addFile("ppt/slideMasters/slideMaster1.xml", slideMaster());
  zip.addFile("ppt/slideMasters/_rels/slideMaster1.xml.rels",
              relationships({{"rId1", officeRel("slideLayout"), "../slideLayouts/slideLayout1.xml"},
                             {"rId2", officeRel("theme"), "../theme/theme1.xml"}}));
  zip.addFile("ppt/slideLayouts/slideLayout1.xml", slideLayout());
  // Master and layout link to each other, and both directions are needed. The targets climb out of
  // their own folder with ../ first.
  zip.addFile("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
              relationships({{"rId1", officeRel("slideMaster"), "../slideMasters/slideMaster1.xml"}}));
  zip.addFile("ppt/theme/theme1.xml", theme());
  zip.addFile("ppt/slides/slide1.xml", titleSlide());
  zip.addFile("ppt/slides/_rels/slide1.xml.rels",
              relationships({{"rId1", officeRel("slideLayout"), "../slideLayouts/slideLayout1.xml"}}));
  zip.addFile("ppt/slides/slide2.xml", pictureSlide());
  // rId2 is the id that pictureSlide embeds; the title slide has no picture and links only to its
  // layout.
  zip.addFile("ppt/slides/_rels/slide2.xml.rels",
              relationships({{"rId1", officeRel("slideLayout"), "../slideLayouts/slideLayout1.xml"},
                             {"rId2", officeRel("image"), "../media/image1.png"}}));
  zip.addFile("ppt/media/image1.png", picturePng);
  zip.addFile("docProps/core.xml", coreProperties("Velmora Roadmap"));
  return zip.finish();
}

}  // namespace vl::devsuite::seed

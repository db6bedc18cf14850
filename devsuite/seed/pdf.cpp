/*
 * Builds a PDF in memory as one string. The body of each object is collected first, and its
 * position in the vector fixes its object number. The bodies are then written in order while their
 * byte offsets are noted, and the cross-reference table and trailer are made from those offsets.
 * References between objects are literal numbers, so adding or moving an object means renumbering
 * them.
 */
#include "pdf.h"

#include <cstdio>

namespace vl::devsuite::seed {

namespace {

std::string pdfString(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
    out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
  }
  out.push_back(')');
  return out;
}

std::string pageContent(const PdfPage& page, std::size_t number, std::size_t total) {
  // PDF coordinates start at the bottom left: the band begins at y = 742 and is 50 high, so it
  // ends at the page's top edge, 792.
  std::string s = "0.25 0.49 1 rg 0 742 612 50 re f\n";
  s += "BT /F2 26 Tf 1 1 1 rg 54 756 Td " + pdfString(page.heading) + " Tj ET\n";
  s += "BT /F1 13 Tf 0.13 0.13 0.13 rg 54 700 Td 19 TL\n";
  for (const auto& line : page.lines) s += pdfString(line) + " Tj T*\n";
  s += "ET\n";
  s += "BT /F1 10 Tf 0.5 0.5 0.5 rg 280 40 Td " +
       pdfString("Page " + std::to_string(number) + " of " + std::to_string(total)) + " Tj ET\n";
  return s;
}

}  // namespace

std::string makePdf(const std::string& title, const std::vector<PdfPage>& pages) {
  // Objects: 1 catalog, 2 page tree, 3 regular font, 4 bold font, 5 info, then a page and its content
  // stream for every page.
  std::vector<std::string> objects;
  std::string kids;
  // Page i is object 6 + 2i and its content stream 7 + 2i, so two pages give "6 0 R 8 0 R " with
  // streams 7 and 9.
  for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(6 + 2 * i) + " 0 R ";
  objects.emplace_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  objects.emplace_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  objects.emplace_back(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  objects.push_back("<< /Title " + pdfString(title) + " /Producer (Velmora devsuite) >>");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto content = pageContent(pages[i], i + 1, pages.size());
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> "
        ">> /Contents " +
        std::to_string(7 + 2 * i) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "endstream");
  }

  std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const auto xref = out.size();
  // The table has one entry more than there are objects, because entry 0 is the head of the free
  // list.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (auto offset : offsets) {
    // An entry is exactly 20 bytes, which readers rely on to index the table; the last byte holds
    // the terminating null.
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    out += entry;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R /Info 5 0 R >>\n";
  out += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace vl::devsuite::seed

#pragma once

#include <string>

namespace vl::devsuite::seed {

// Office Open XML packages for the demo drive. Each is a complete package (content types, package and
// part relationships, document parts, core properties) that office programs and the page's viewers open.

// A Word document: a title, headings, formatted paragraphs, a bulleted list and a table.
std::string makeDocx();

// A workbook with two sheets ("Budget" with numbers and a formula, "Contacts" with text).
std::string makeXlsx();

// A slide deck of two 16:9 slides: a title slide and a slide with text and the given PNG picture.
std::string makePptx(const std::string& picturePng);

}  // namespace vl::devsuite::seed

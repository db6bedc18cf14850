#pragma once

#include <string>
#include <vector>

namespace vl::devsuite::seed {

struct PdfPage {
  std::string heading;
  std::vector<std::string> lines;
};

// A PDF 1.4 document with one page per entry (US Letter, Helvetica text and a coloured band), written
// object by object with a correct cross-reference table. Text is limited to printable ASCII.
std::string makePdf(const std::string& title, const std::vector<PdfPage>& pages);

}  // namespace vl::devsuite::seed

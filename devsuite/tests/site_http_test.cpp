// The suite site over HTTP: files with their content types, folders, 404, and no way out of the folder.
#include <gtest/gtest.h>

#include <vector>

#include "suite_fixture.h"

namespace vl::devsuite {
namespace {

// Builds a small site in a temporary folder, starts the suite on it and checks what comes back
// over HTTP. Ordinary requests go through an httplib client; those whose exact target matters go
// through get(), which writes the request as raw text. The fixture also puts a file beside the
// site folder and a symlink inside it that points out, and the traversal test relies on both to
// show that nothing beyond the folder is served.
class SiteHttpTest : public testing::SuiteFixture {
 protected:
  void SetUp() override { startSuite(false); }
  void writeSite() override {
    writeFile("desktop/index.html", "<!doctype html><title>Velmora Desktop</title>");
    writeFile("desktop/app/index-Ab12-xyz.js", "export {};");
    writeFile("desktop/app/index-Ab12-xyz.css", "body{}");
    writeFile("desktop/app/pdf.worker.min-Ab12.mjs", "self.onmessage=null;");
    writeFile("favicon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    writeFile("fonts/Inter-latin.woff2", "wOF2");
    writeFile("media/beach-poster.webp", "RIFF----WEBP");
    writeFile("signup/index.html", "<!doctype html><title>Create your Velmora account</title>");
    // Beside the site folder, where no request may reach.
    std::ofstream(site.path().parent_path() / (site.path().filename().string() + "-secret.txt")) << "secret";
    // The link's own path lies within the site, so checking the requested path as text would not
    // be enough to refuse it; where it leads has to count.
    std::filesystem::create_symlink("/etc/hostname", site.path() / "hostname");
  }
  // Sends the target byte for byte, where a client library might tidy up ".." or encode characters
  // first. Connection: close makes the server end the connection, so that the answer can be read
  // to its end.
  std::string get(const std::string& target, const char* address = kSiteAddress) {
    return testing::rawRequest(address, port(),
                               "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  }
};

TEST_F(SiteHttpTest, ServesSiteFilesWithTheirContentTypes) {
  struct Case {
    const char* path;
    const char* type;
    const char* body;
  } cases[] = {
      {"/desktop/", "text/html; charset=utf-8", "<title>Velmora Desktop</title>"},
      {"/desktop/index.html", "text/html; charset=utf-8", "<title>Velmora Desktop</title>"},
      {"/desktop/app/index-Ab12-xyz.js", "text/javascript; charset=utf-8", "export {};"},
      {"/desktop/app/index-Ab12-xyz.css", "text/css; charset=utf-8", "body{}"},
      {"/desktop/app/pdf.worker.min-Ab12.mjs", "text/javascript; charset=utf-8", "self.onmessage"},
      {"/favicon.svg", "image/svg+xml", "<svg"},
      {"/fonts/Inter-latin.woff2", "font/woff2", "wOF2"},
      {"/media/beach-poster.webp", "image/webp", "WEBP"},
      {"/signup/", "text/html; charset=utf-8", "Create your Velmora account"},
  };
  auto c = client(kSiteAddress);
  for (const auto& k : cases) {
    auto res = c.Get(k.path);
    ASSERT_TRUE(res) << k.path;
    EXPECT_EQ(res->status, 200) << k.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), k.type) << k.path;
    // A search and not a comparison: a row needs just a telling piece of the file, such as the
    // title of a page.
    EXPECT_NE(res->body.find(k.body), std::string::npos) << k.path;
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << k.path;
  }
  // Hashed page files may be cached for good; the document must be revalidated.
  EXPECT_NE(c.Get("/desktop/app/index-Ab12-xyz.js")->get_header_value("Cache-Control").find("immutable"),
            std::string::npos);
  EXPECT_EQ(c.Get("/desktop/")->get_header_value("Cache-Control"), "no-cache");
}

TEST_F(SiteHttpTest, FoldersWithoutTheirSlashRedirect) {
  auto c = client(kSiteAddress);
  for (const char* folder : {"/desktop", "/signup"}) {
    auto res = c.Get(folder);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 301);
    // The slash matters to the browser: relative links in the page resolve inside /desktop/ only
    // when the address ends with it.
    EXPECT_EQ(res->get_header_value("Location"), std::string(folder) + "/");
  }
}

TEST_F(SiteHttpTest, AnythingElseIs404) {
  // "/" and "/fonts/" are existing folders without an index.html. They must give 404 like a
  // missing file, not a listing of their contents.
  for (const char* path : {"/", "/index.html", "/desktop/missing.js", "/fonts/", "/media/other.webp"}) {
    EXPECT_EQ(testing::statusOf(get(path)), 404) << path;
  }
}

TEST_F(SiteHttpTest, TraversalAttemptsAreRefused) {
  // Names the file that writeSite put beside the site folder: one step up, then the folder's own
  // name with "-secret.txt" added.
  const std::string secret = "/../" + site.path().filename().string() + "-secret.txt";
  // The same escapes in several spellings: plain dots, dots as %2e, slashes as %2f, backslashes
  // plain and as %5c, a NUL before a harmless extension, a doubled slash, absolute paths, and the
  // symlink.
  for (const std::string& target : std::vector<std::string>{
           secret,
           "/desktop/.." + secret,
           "/%2e%2e/" + site.path().filename().string() + "-secret.txt",
           "/desktop/%2e%2e/%2e%2e/etc/passwd",
           "/..%2f..%2f..%2fetc%2fpasswd",
           "/desktop%2f..%2f..%2fetc%2fpasswd",
           "/..%5c..%5cetc%5cpasswd",
           "/desktop/index.html%00.js",
           "//etc/passwd",
           "/etc/passwd",
           "/hostname",
           "/desktop/..\\..\\etc\\passwd",
       }) {
    auto answer = get(target);
    int status = testing::statusOf(answer);
    // httplib itself answers 400 to some malformed targets; either way nothing is served.
    EXPECT_TRUE(status == 404 || status == 400) << target << " -> " << status;
    // The word is the content of the file outside and also part of its name, so an error answer
    // that repeated the requested path would fail here too.
    EXPECT_EQ(answer.find("secret"), std::string::npos) << target;
    // Would appear in a served /etc/passwd. For /hostname the content differs from machine to
    // machine, so there the status check has to do.
    EXPECT_EQ(answer.find("root:"), std::string::npos) << target;
  }
}

TEST_F(SiteHttpTest, HeadAnswersWithoutABody) {
  // HEAD must give the status a GET would give, but without the page.
  auto res = client(kSiteAddress).Head("/desktop/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_TRUE(res->body.empty());
}

TEST_F(SiteHttpTest, TheSiteBelongsToTheSiteAddressOnly) {
  // The auth address does not serve the page build; the store address has its own page.
  EXPECT_EQ(testing::statusOf(get("/desktop/", kAuthAddress)), 401);
  // get() sends the same Host header whatever the address, so it is the address connected to, and
  // not the Host, that selects the page.
  auto store = get("/", kStoreAddress);
  EXPECT_EQ(testing::statusOf(store), 200);
  EXPECT_NE(store.find("Velmora Store"), std::string::npos);
}

}  // namespace
}  // namespace vl::devsuite

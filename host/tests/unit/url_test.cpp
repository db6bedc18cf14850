/*
 * Pins down how parseUrl splits and normalises a URL, which inputs it refuses, and how withQuery
 * rebuilds one with another query. The accepted inputs sit in tables of expected fields that go
 * through one shared check, while the refused ones only have to give no value. A further case
 * feeds the normalised text back into the parser to show that it is stable. The common thread is
 * agreement with browsers: a web address that a browser would read differently is either
 * normalised to the browser's reading or refused.
 */
#include "url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using vl::parseUrl;
using vl::Url;
using vl::withQuery;

namespace {

// One row of a table: the input, then the expected fields in the order the rows list them. For
// query and fragment, nullopt means the part is absent and an empty string means its delimiter is
// there with nothing after it. The last field is the whole URL in normalised form, which may
// differ from the input.
struct Parsed {
  const char* input = nullptr;
  const char* scheme = nullptr;
  const char* host = nullptr;
  std::optional<int> port;
  const char* path = nullptr;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
  const char* text = nullptr;
};

void expectParsed(const Parsed& want) {
  // The rows share this function, so the trace adds the input to each failure message to tell them
  // apart.
  SCOPED_TRACE(want.input);
  const auto url = parseUrl(want.input);
  // Guards the dereferences below. ASSERT leaves only this function, so the caller's loop still
  // goes on to the next row.
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme, want.scheme);
  EXPECT_EQ(url->host, want.host);
  EXPECT_EQ(url->port, want.port);
  EXPECT_EQ(url->path, want.path);
  EXPECT_EQ(url->query, want.query);
  EXPECT_EQ(url->fragment, want.fragment);
  EXPECT_EQ(url->text, want.text);
}

}  // namespace

TEST(ParseUrl, web_urls_read_as_a_browser_reads_them) {
  // In the full-width row the literal is split after "\x96" because a hex escape takes in every
  // hex digit that follows, and the "e" of "elmora" is one. The Cyrillic row needs no split, as
  // "l" is not a hex digit.
  const Parsed cases[] = {
      // Scheme and host are lower-cased; path, query and fragment keep their case and encoding.
      {"HTTPS://VELMORA.App/Desktop/?A=1#F", "https", "velmora.app", std::nullopt, "/Desktop/", "A=1", "F",
       "https://velmora.app/Desktop/?A=1#F"},
      {"http://127.0.0.1:8787/desktop/", "http", "127.0.0.1", 8787, "/desktop/", std::nullopt, std::nullopt,
       "http://127.0.0.1:8787/desktop/"},
      // A port equal to the scheme's default is dropped; an empty path becomes "/".
      {"https://velmora.app:443", "https", "velmora.app", std::nullopt, "/", std::nullopt, std::nullopt,
       "https://velmora.app/"},
      {"http://velmora.app:80/x", "http", "velmora.app", std::nullopt, "/x", std::nullopt, std::nullopt,
       "http://velmora.app/x"},
      {"https://velmora.app:8443/", "https", "velmora.app", 8443, "/", std::nullopt, std::nullopt,
       "https://velmora.app:8443/"},
      // User info is not part of the host.
      {"https://velmora.app@evil.example/", "https", "evil.example", std::nullopt, "/", std::nullopt,
       std::nullopt, "https://velmora.app@evil.example/"},
      // A percent-encoded host is decoded, an international one becomes its ASCII form.
      {"https://%76elmora.app/", "https", "velmora.app", std::nullopt, "/", std::nullopt, std::nullopt,
       "https://velmora.app/"},
      {"https://v\xD0\xB5lmora.app/", "https", "xn--vlmora-3of.app", std::nullopt, "/", std::nullopt,
       std::nullopt, "https://xn--vlmora-3of.app/"},
      {"https://EXAMPLE.xn--p1ai/", "https", "example.xn--p1ai", std::nullopt, "/", std::nullopt,
       std::nullopt, "https://example.xn--p1ai/"},
      // A full-width letter maps to its ASCII form, as a browser's IDNA processing does.
      {"https://\xEF\xBD\x96"
       "elmora.app/",
       "https", "velmora.app", std::nullopt, "/", std::nullopt, std::nullopt, "https://velmora.app/"},
      // A trailing dot stays: it is a different name to every comparison.
      {"https://velmora.app./", "https", "velmora.app.", std::nullopt, "/", std::nullopt, std::nullopt,
       "https://velmora.app./"},
      // Percent-encoding in the query travels unchanged; "?" alone is an empty query.
      {"http://a.test/?code=a%2Bb%20c&x=%23", "http", "a.test", std::nullopt, "/", "code=a%2Bb%20c&x=%23",
       std::nullopt, "http://a.test/?code=a%2Bb%20c&x=%23"},
      {"http://a.test/p?", "http", "a.test", std::nullopt, "/p", "", std::nullopt, "http://a.test/p?"},
      {"http://a.test/?q#f#g", "http", "a.test", std::nullopt, "/", "q", "f#g", "http://a.test/?q#f#g"},
      {"https://[::1]:8443/x", "https", "::1", 8443, "/x", std::nullopt, std::nullopt,
       "https://[::1]:8443/x"},
  };
  for (const auto& c : cases) expectParsed(c);
}

TEST(ParseUrl, other_schemes) {
  const Parsed cases[] = {
      {"velmoradesktop://auth-callback?code=abc", "velmoradesktop", "auth-callback", std::nullopt, "",
       "code=abc", std::nullopt, "velmoradesktop://auth-callback?code=abc"},
      {"VELMORADESKTOP://auth-callback/x?y=1#z", "velmoradesktop", "auth-callback", std::nullopt, "/x", "y=1",
       "z", "velmoradesktop://auth-callback/x?y=1#z"},
      {"velmoradesktop:?code=1", "velmoradesktop", "", std::nullopt, "", "code=1", std::nullopt,
       "velmoradesktop:?code=1"},
      {"mailto:someone@velmora.app", "mailto", "", std::nullopt, "someone@velmora.app", std::nullopt,
       std::nullopt, "mailto:someone@velmora.app"},
      {"about:blank", "about", "", std::nullopt, "blank", std::nullopt, std::nullopt, "about:blank"},
      {"blob:http://127.0.0.1:8787/6f1c", "blob", "", std::nullopt, "http://127.0.0.1:8787/6f1c",
       std::nullopt, std::nullopt, "blob:http://127.0.0.1:8787/6f1c"},
      {"data:text/plain,hi", "data", "", std::nullopt, "text/plain,hi", std::nullopt, std::nullopt,
       "data:text/plain,hi"},
      {"file:///etc/passwd", "file", "", std::nullopt, "/etc/passwd", std::nullopt, std::nullopt,
       "file:///etc/passwd"},
      {"tel:+15551234", "tel", "", std::nullopt, "+15551234", std::nullopt, std::nullopt, "tel:+15551234"},
      {"javascript:alert(1)", "javascript", "", std::nullopt, "alert(1)", std::nullopt, std::nullopt,
       "javascript:alert(1)"},
      {"vlhost://app/index.html", "vlhost", "app", std::nullopt, "/index.html", std::nullopt, std::nullopt,
       "vlhost://app/index.html"},
  };
  for (const auto& c : cases) expectParsed(c);
}

TEST(ParseUrl, refuses_what_is_not_an_absolute_url_or_reads_differently_in_a_browser) {
  const char* cases[] = {
      "",
      "/desktop/",
      "desktop/index.html",
      "//velmora.app/",
      "velmora.app",
      "--automation",
      "/usr/bin/velmora-desktop",
      "http://a.test/p%zz",                    // broken percent-encoding
      "https://velmora.app:99999/",            // port out of range
      "https://",                              // a web URL without a host
      "http:",                                 //
      "https:velmora.app",                     // a browser reads this as https://velmora.app/
      "https://velmora.app\\@evil.example/",   // a browser reads "\" as "/"; GUri as user info
      "https://velmora.app%2f.evil.example/",  // an encoded "/" inside the host
      "https://velmora.app%40evil.example/",   // an encoded "@" inside the host
      "https://evil%3aa.velmora.app/",         // an encoded ":" inside a name
      "https://[::1]%3a8443/",                 //   and after an address
      "http://e0%3aa1%3a%3a1/",                //   and one that reads as an IPv6 address
      "http://127.0.0.1.e0%3aa1.%3aa/",        //   and among hex digits and dots
      "https://exa%00mple.com/",
      "http://a b/",
      " https://velmora.app/",
      "https://velmora.app/\tx",
      "https://velmora.app/\n",
      "http://0x7f.0.0.1/",  // numeric forms a browser rewrites to another address
      "http://2130706433/",
      "http://127.1/",
      "http://127.0.0.1./",
      "http://127.000.0.1/",
      "http://256.0.0.1/",
      "http://[v1.x]/",
  };
  // The failing input is printed because the loop itself does not show which row went wrong.
  for (const char* text : cases) EXPECT_FALSE(parseUrl(text).has_value()) << text;
}

TEST(ParseUrl, serialised_text_parses_back_to_the_same_fields) {
  const char* cases[] = {"HTTPS://VELMORA.App/Desktop/?A=1#F", "https://%76elmora.app:443",
                         "velmoradesktop://auth-callback?code=a%2Fb", "mailto:x@y.z", "http://a.test/?x%20y"};
  for (const char* text : cases) {
    const auto first = parseUrl(text);
    ASSERT_TRUE(first) << text;
    // Parses the normalised text and not the original input, otherwise both results would agree
    // trivially.
    const auto again = parseUrl(first->text);
    ASSERT_TRUE(again) << first->text;
    EXPECT_EQ(again->text, first->text);
    EXPECT_EQ(again->host, first->host);
    EXPECT_EQ(again->query, first->query);
  }
}

TEST(WithQuery, replaces_the_query_and_drops_the_fragment) {
  const auto start = parseUrl("https://velmora.app/desktop/");
  ASSERT_TRUE(start);
  // "%2B" must come through as it is; escaping its percent sign again would turn it into "%252B"
  // and change the value of code.
  const auto target = withQuery(*start, std::string("code=abc%2B1&state=x"));
  EXPECT_EQ(target.text, "https://velmora.app/desktop/?code=abc%2B1&state=x");
  EXPECT_EQ(target.query, "code=abc%2B1&state=x");

  // The same URL is used for the three forms of the argument: nullopt removes the query together
  // with its "?", an empty string leaves a bare "?", and a value replaces "old=1". "#top" survives
  // only in the last call, which turns off the default dropping of the fragment.
  const auto withFragment = parseUrl("https://velmora.app/desktop/?old=1#top");
  ASSERT_TRUE(withFragment);
  EXPECT_EQ(withQuery(*withFragment, std::nullopt).text, "https://velmora.app/desktop/");
  EXPECT_EQ(withQuery(*withFragment, std::string("")).text, "https://velmora.app/desktop/?");
  EXPECT_EQ(withQuery(*withFragment, std::string("n=2"), /*dropFragment=*/false).text,
            "https://velmora.app/desktop/?n=2#top");
}

// A bare "#" would end the query and start a fragment when the text is parsed again, so it is
// written as "%23", in the query field as well as in the text. The user info has to be carried
// over in the text, since the parsed host does not include it.
TEST(WithQuery, keeps_user_info_and_port_and_escapes_a_hash_in_the_query) {
  const auto url = parseUrl("http://user@127.0.0.1:8787/desktop/");
  ASSERT_TRUE(url);
  const auto target = withQuery(*url, std::string("a=1#b"));
  EXPECT_EQ(target.text, "http://user@127.0.0.1:8787/desktop/?a=1%23b");
  EXPECT_EQ(target.query, "a=1%23b");
  EXPECT_FALSE(target.fragment.has_value());
}

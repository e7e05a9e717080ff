// The metrics endpoint's one request, judged from whatever bytes a client
// sends: a table of requests on both sides of each rule.
#include "tools/probe/metrics/http_request.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds raw request bytes to JudgeRequest and compares the verdict and the HEAD flag with a table,
// then checks the status code that goes with a verdict. Each row of the table becomes a test of
// its own: the instantiation hands it to the fixture, and the test body reads it through GetParam.
// The rows need no socket and share no state, so a further rule is covered by adding a row.
struct RequestCase {
  const char* Name;
  // A std::string rather than a C string, because some rows hold NUL bytes that must reach the
  // judge.
  std::string Bytes;
  HttpVerdict Verdict;
  bool Head;
};

class HttpRequests : public ::testing::TestWithParam<RequestCase> {};

TEST_P(HttpRequests, AreJudged) {
  const RequestCase& c = GetParam();
  const HttpRequest request = JudgeRequest(c.Bytes);
  EXPECT_EQ(request.Verdict, c.Verdict) << c.Name;
  EXPECT_EQ(request.Head, c.Head) << c.Name;
}

// Ends with the blank line that completes a request. The Host value has a colon of its own, so a
// header may hold more than one.
const std::string kPrometheus =
    "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1:9200\r\nUser-Agent: Prometheus/2.42.0\r\n"
    "Accept: application/openmetrics-text;version=1.0.0,text/plain;version=0.0.4;q=0.5\r\n"
    "Accept-Encoding: gzip\r\nX-Prometheus-Scrape-Timeout-Seconds: 10\r\n\r\n";

// Rows with a NUL give their length, since a plain literal would end at it: 21 bytes of request
// line, 2 of line end, "A: ", the NUL and 4 closing bytes make 31. The limit counts the whole
// request: 26 bytes before the filler and 4 after it bring kMaxRequestBytes - 30 letters to
// exactly the limit, which still passes.
INSTANTIATE_TEST_SUITE_P(
    Table, HttpRequests,
    ::testing::Values(
        RequestCase{"Prometheus", kPrometheus, HttpVerdict::Metrics, false},
        RequestCase{"HEAD", "HEAD /metrics HTTP/1.0\r\n\r\n", HttpVerdict::Metrics, true},
        RequestCase{"a query", "GET /metrics?x=1 HTTP/1.1\r\n\r\n", HttpVerdict::Metrics, false},
        RequestCase{"bare line feeds", "GET /metrics HTTP/1.1\nHost: a\n\n", HttpVerdict::Metrics,
                    false},
        RequestCase{"not yet ended", "GET /metrics HTTP/1.1\r\nHost: a\r\n",
                    HttpVerdict::Incomplete, false},
        RequestCase{"nothing", "", HttpVerdict::Incomplete, false},
        RequestCase{"another path", "GET / HTTP/1.1\r\n\r\n", HttpVerdict::NotFound, false},
        RequestCase{"a longer path", "GET /metrics/x HTTP/1.1\r\n\r\n", HttpVerdict::NotFound,
                    false},
        RequestCase{"POST", "POST /metrics HTTP/1.1\r\n\r\n", HttpVerdict::MethodNotAllowed,
                    false},
        RequestCase{"lower-case get", "get /metrics HTTP/1.1\r\n\r\n",
                    HttpVerdict::MethodNotAllowed, false},
        RequestCase{"HTTP/2", "GET /metrics HTTP/2\r\n\r\n", HttpVerdict::BadRequest, false},
        RequestCase{"no version", "GET /metrics\r\n\r\n", HttpVerdict::BadRequest, false},
        RequestCase{"no path", "GET  HTTP/1.1\r\n\r\n", HttpVerdict::BadRequest, false},
        RequestCase{"an absolute URL", "GET http://a/metrics HTTP/1.1\r\n\r\n",
                    HttpVerdict::BadRequest, false},
        RequestCase{"a header without colon", "GET /metrics HTTP/1.1\r\nHost\r\n\r\n",
                    HttpVerdict::BadRequest, false},
        RequestCase{"a folded header", "GET /metrics HTTP/1.1\r\nA: b\r\n c\r\n\r\n",
                    HttpVerdict::BadRequest, false},
        RequestCase{"a NUL in a header", std::string("GET /metrics HTTP/1.1\r\nA: \0\r\n\r\n", 31),
                    HttpVerdict::BadRequest, false},
        RequestCase{"binary", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15),
                    HttpVerdict::BadRequest, false},
        RequestCase{"just over the limit, unended", std::string(kMaxRequestBytes + 1, 'A'),
                    HttpVerdict::TooLarge, false},
        RequestCase{"at the limit, unended", std::string(kMaxRequestBytes, 'A'),
                    HttpVerdict::Incomplete, false},
        RequestCase{"ended past the limit",
                    "GET /metrics HTTP/1.1\r\nA: " + std::string(kMaxRequestBytes, 'a') +
                        "\r\n\r\n",
                    HttpVerdict::TooLarge, false},
        RequestCase{"ended at the limit",
                    "GET /metrics HTTP/1.1\r\nA: " + std::string(kMaxRequestBytes - 30, 'a') +
                        "\r\n\r\n",
                    HttpVerdict::Metrics, false}),
    [](const ::testing::TestParamInfo<RequestCase>& info) {
      // GoogleTest takes only letters, digits and underscores in a test name, so "HTTP/2" becomes
      // "HTTP_2". Row names must stay distinct after this replacement.
      std::string name = info.param.Name;
      for (char& c : name) {
        // The cast matters because isalnum is undefined for negative char values.
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(HttpRequest, EachVerdictHasItsStatus) {
  EXPECT_EQ(HttpStatus(HttpVerdict::Metrics), 200);
  EXPECT_EQ(HttpStatus(HttpVerdict::NotFound), 404);
  EXPECT_EQ(HttpStatus(HttpVerdict::MethodNotAllowed), 405);
  EXPECT_EQ(HttpStatus(HttpVerdict::BadRequest), 400);
  EXPECT_EQ(HttpStatus(HttpVerdict::TooLarge), 431);
  EXPECT_STREQ(HttpReason(HttpVerdict::TooLarge), "Request Header Fields Too Large");
}

}  // namespace

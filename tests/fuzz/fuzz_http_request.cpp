// JudgeRequest over any bytes, as the metrics endpoint calls it: on what a
// connection has sent so far, again after each read, with at most one byte
// past kMaxRequestBytes. Besides reading nothing outside the bytes, the
// verdict must be one the server can act on:
// - too large only past the limit, and never still incomplete past it;
// - a verdict once given stays the same whatever comes after (the server
//   answers on the first read that completes the request);
// - what lies beyond the limit's first byte changes nothing (the server
//   never reads it);
// - HEAD only for the metrics request; a status and reason for each.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string_view>

#include "tools/probe/metrics/http_request.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "broken: %s\n", what);
    abort();
  }
}

bool Same(const HttpRequest& a, const HttpRequest& b) {
  return a.Verdict == b.Verdict && a.Head == b.Head;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const HttpRequest whole = JudgeRequest(bytes);

  Check(whole.Verdict != HttpVerdict::TooLarge || size > kMaxRequestBytes, "too large within");
  Check(whole.Verdict != HttpVerdict::Incomplete || size <= kMaxRequestBytes,
        "incomplete past the limit");
  Check(!whole.Head || whole.Verdict == HttpVerdict::Metrics, "HEAD of another verdict");
  if (whole.Verdict != HttpVerdict::Incomplete) {
    const int status = HttpStatus(whole.Verdict);
    Check(status >= 200 && status < 600, "status");
    Check(strlen(HttpReason(whole.Verdict)) > 0, "reason");
  }

  if (size > kMaxRequestBytes + 1) {
    Check(Same(JudgeRequest(bytes.substr(0, kMaxRequestBytes + 1)), whole), "bytes past the limit");
  }
  // Cuts where a read might have ended: two chosen by the bytes, and the
  // ends of the first lines.
  const size_t cuts[] = {size == 0 ? 0 : data[0] % (size + 1), size / 2};
  for (const size_t cut : cuts) {
    const HttpRequest part = JudgeRequest(bytes.substr(0, cut));
    Check(part.Verdict == HttpVerdict::Incomplete || Same(part, whole), "verdict changed by more");
  }
  size_t at = bytes.find('\n');
  for (int line = 0; line < 32 && at != std::string_view::npos; ++line) {
    const HttpRequest part = JudgeRequest(bytes.substr(0, at + 1));
    Check(part.Verdict == HttpVerdict::Incomplete || Same(part, whole), "verdict changed by more");
    at = bytes.find('\n', at + 1);
  }
  return 0;
}

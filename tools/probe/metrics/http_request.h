// The one request the probe's metrics endpoint answers, judged from the
// bytes a connection has sent so far: GET (or HEAD) /metrics over HTTP/1.0
// or 1.1. Pure, and safe for any bytes: whatever a client sends is judged
// within kMaxRequestBytes, and nothing in it is used but the method and
// the path.
#pragma once

#include <stddef.h>

#include <string_view>

// A request line and its headers beyond this are refused.
enum : size_t { kMaxRequestBytes = 8192 };

enum class HttpVerdict {
  Incomplete,        // the blank line that ends the headers has not come yet
  Metrics,           // GET /metrics (query ignored)
  NotFound,          // 404: another path
  MethodNotAllowed,  // 405: another method
  BadRequest,        // 400: not a request line and headers
  TooLarge,          // 431: more than kMaxRequestBytes before the blank line
};

struct HttpRequest {
  HttpVerdict Verdict = HttpVerdict::Incomplete;
  bool Head = false;  // HEAD: the headers of the answer only
};

HttpRequest JudgeRequest(std::string_view received);

// The status line's code and reason of a verdict that is not Incomplete,
// e.g. 404 and "Not Found".
int HttpStatus(HttpVerdict verdict);
const char* HttpReason(HttpVerdict verdict);

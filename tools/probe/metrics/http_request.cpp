/*
 * Judges a client's HTTP request from all the bytes received so far and keeps no state between
 * calls, so the caller passes the whole buffer again each time it grows. JudgeRequest finds the
 * blank line, cuts the head before it into lines with NextLine, gives the first to RequestLine,
 * which leaves the method and path to Judge, and checks the others with HeaderLine. HttpStatus and
 * HttpReason turn the verdict into the code and words of a status line.
 */
#include "tools/probe/metrics/http_request.h"

#include <algorithm>

namespace {

// RFC 9110's token characters.
bool TokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool Token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), TokenChar);
}

// Printable ASCII and tabs only: a request's head carries nothing else.
bool PlainText(std::string_view text) {
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
  }
  return true;
}

// The lines of the head, each without its line end ("\r\n" or "\n").
bool NextLine(std::string_view* head, std::string_view* line) {
  if (head->empty()) return false;
  size_t end = head->find('\n');
  // The head's last line has no line end, since JudgeRequest cuts before the blank line; the rest
  // is then the line, and the next call returns false.
  if (end == std::string_view::npos) end = head->size();
  *line = head->substr(0, end);
  head->remove_prefix(end < head->size() ? end + 1 : end);
  if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
  return true;
}

bool HeaderLine(std::string_view line) {
  // The name must touch its colon: in "Host : a" it would be "Host ", and a space is no token
  // character.
  const size_t colon = line.find(':');
  return colon != std::string_view::npos && Token(line.substr(0, colon)) && PlainText(line);
}

HttpRequest Judge(std::string_view method, std::string_view target) {
  HttpRequest request;
  const std::string_view path = target.substr(0, target.find('?'));
  // The method is judged before the path, so POST /other gives MethodNotAllowed, not NotFound.
  if (method != "GET" && method != "HEAD") {
    request.Verdict = HttpVerdict::MethodNotAllowed;
  } else if (path != "/metrics") {
    request.Verdict = HttpVerdict::NotFound;
  } else {
    request.Verdict = HttpVerdict::Metrics;
    request.Head = method == "HEAD";
  }
  return request;
}

// "GET /metrics HTTP/1.1"
HttpRequest RequestLine(std::string_view line) {
  HttpRequest bad;
  bad.Verdict = HttpVerdict::BadRequest;
  // In the example above first is 3 and second is 12, so the target is the 8 bytes from 4 on. A
  // doubled space leaves the target empty, which is refused.
  const size_t first = line.find(' ');
  const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos) return bad;
  const std::string_view method = line.substr(0, first);
  const std::string_view target = line.substr(first + 1, second - first - 1);
  const std::string_view version = line.substr(second + 1);
  if (!Token(method) || target.empty() || target[0] != '/' || !PlainText(target) ||
      target.find(' ') != std::string_view::npos ||
      (version != "HTTP/1.1" && version != "HTTP/1.0")) {
    return bad;
  }
  return Judge(method, target);
}

}  // namespace

HttpRequest JudgeRequest(std::string_view received) {
  HttpRequest request;
  size_t end = received.find("\r\n\r\n");
  size_t length = 4;
  const size_t bare = received.find("\n\n");
  // npos is the largest size_t, so an ending that was not found loses to one that was.
  if (bare < end) {
    end = bare;
    length = 2;
  }
  // The blank line counts towards the limit: "\r\n\r\n" at 8188 makes 8192 and passes, at 8189 it
  // is too large.
  if (end == std::string_view::npos || end + length > kMaxRequestBytes) {
    if (received.size() > kMaxRequestBytes) request.Verdict = HttpVerdict::TooLarge;
    return request;
  }
  std::string_view head = received.substr(0, end);
  std::string_view line;
  NextLine(&head, &line);
  request = RequestLine(line);
  // A bad header turns even a NotFound or MethodNotAllowed verdict into BadRequest.
  while (request.Verdict != HttpVerdict::BadRequest && NextLine(&head, &line)) {
    // A header folded onto the next line is obsolete and refused.
    if (!HeaderLine(line)) request = HttpRequest{HttpVerdict::BadRequest, false};
  }
  return request;
}

int HttpStatus(HttpVerdict verdict) {
  switch (verdict) {
    case HttpVerdict::Metrics:
      return 200;
    case HttpVerdict::NotFound:
      return 404;
    case HttpVerdict::MethodNotAllowed:
      return 405;
    case HttpVerdict::TooLarge:
      return 431;
    case HttpVerdict::BadRequest:
    case HttpVerdict::Incomplete:
      break;
  }
  return 400;
}

const char* HttpReason(HttpVerdict verdict) {
  switch (HttpStatus(verdict)) {
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 431:
      return "Request Header Fields Too Large";
    default:
      return "Bad Request";
  }
}

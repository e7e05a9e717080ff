/*
 * Builds the complete answer to a judged request without touching a socket. ComposeAnswer picks
 * one of three outcomes: a refusal for a verdict other than Metrics, a 503 while there is no text,
 * or the text itself. Head formats the status line and headers for all of them.
 */
#include "tools/probe/metrics/metrics_answer.h"

#include <utility>

namespace {

const char kMetricsType[] = "text/plain; version=0.0.4; charset=utf-8";

// extra is pasted between two headers, so it must be empty or whole lines that each end in "\r\n".
std::string Head(int status, const char* reason, const char* type, size_t length,
                 const char* extra) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(length) + "\r\n" + extra +
         "Connection: close\r\n\r\n";
}

MetricsAnswer Refusal(int status, const char* reason, const char* extra) {
  MetricsAnswer answer;
  // For 404 the body is "404 Not Found\n", so Content-Length is 14.
  auto body = std::make_shared<const std::string>(std::to_string(status) + " " + reason + "\n");
  answer.Head = Head(status, reason, "text/plain; charset=utf-8", body->size(), extra);
  answer.Body = std::move(body);
  return answer;
}

}  // namespace

MetricsAnswer ComposeAnswer(const HttpRequest& request, std::shared_ptr<const std::string> text,
                            uint64_t generation) {
  if (request.Verdict != HttpVerdict::Metrics) {
    // A 405 names the methods there are.
    const bool method = request.Verdict == HttpVerdict::MethodNotAllowed;
    return Refusal(HttpStatus(request.Verdict), HttpReason(request.Verdict),
                   method ? "Allow: GET, HEAD\r\n" : "");
  }
  // Nothing published yet: the capture has no figures to give, and a
  // scraper should count this scrape as failed rather than as empty.
  if (text == nullptr) {
    MetricsAnswer answer = Refusal(503, "Service Unavailable", "");
    // Dropped only after the headers were made, so Content-Length still gives the size a GET would
    // receive.
    if (request.Head) answer.Body = nullptr;
    return answer;
  }
  MetricsAnswer answer;
  answer.Head = Head(200, HttpReason(request.Verdict), kMetricsType, text->size(), "");
  if (!request.Head) {
    // Shares the published string instead of copying it; its size was read above, before this move
    // empties text.
    answer.Body = std::move(text);
    answer.Generation = generation;
  }
  return answer;
}

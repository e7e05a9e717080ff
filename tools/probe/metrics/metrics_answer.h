// What the metrics endpoint writes back to a judged request: the status
// line and headers, then the published text or a short plain reason. One
// request per connection, so every answer says Connection: close.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "tools/probe/metrics/http_request.h"

struct MetricsAnswer {
  std::string Head;                          // status line and headers, blank line included
  std::shared_ptr<const std::string> Body;   // null: headers only (HEAD)
  uint64_t Generation = 0;                   // the text's generation a GET takes, else 0
};

// request: a verdict other than Incomplete. text: the published text, null
// before the first publication (503); generation: its number.
MetricsAnswer ComposeAnswer(const HttpRequest& request, std::shared_ptr<const std::string> text,
                            uint64_t generation);

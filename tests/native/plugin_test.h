// Common fixture: a freshly loaded plug-in over the fakes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fakes.h"
#include "module_state.h"
#include "plugin/copy_text.h"
#include "plugin/reset.h"
#include "plugin/shared_state.h"

// Sets LC_NUMERIC to an installed locale with a decimal comma, as a host may,
// and puts the previous one back at the end of the scope. Found() is false
// when the machine has no such locale.
class CommaLocale {
 public:
  CommaLocale();
  ~CommaLocale();
  bool Found() const { return found_; }

 private:
  std::string previous_;
  bool found_ = false;
};

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPluginState();
    ResetFakes();
    context_ = std::make_unique<SourceContext>();
    memset(context_.get(), 0, sizeof(SourceContext));
  }

  // Binds the fake driver as the library load would; the test decides first
  // which entry points are present.
  void Bind();
  // Binds and opens device `id` through Quorvel_Init; calls are logged from here.
  void StartDevice(int32_t id = 0);

  SourceContext* Context() { return context_.get(); }

  // Exactly one message box was shown: no owner, this text, caption "Error",
  // the error icon and one OK button.
  void ExpectOneErrorBox(const char* text);

 private:
  std::unique_ptr<SourceContext> context_;
};

/*
 * Carries out the fixture's shared steps, binding the fake driver, opening a device through the
 * real Init export and checking the error box, and switches the numeric locale for a scope.
 */
#include "plugin_test.h"

#include <locale.h>

#include "plugin/module_entry.h"
#include "plugin/exports.h"

CommaLocale::CommaLocale() : previous_(setlocale(LC_NUMERIC, nullptr)) {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                           "ru_RU.UTF-8", "ru_RU.utf8"}) {
    if (setlocale(LC_NUMERIC, name) != nullptr && localeconv()->decimal_point[0] == ',') {
      found_ = true;
      return;
    }
  }
  // A locale that was accepted but has no decimal comma is still active here, so the saved one is
  // restored.
  setlocale(LC_NUMERIC, previous_.c_str());
}

CommaLocale::~CommaLocale() { setlocale(LC_NUMERIC, previous_.c_str()); }

void PluginTest::Bind() { ASSERT_EQ(BindDriver(), BindOk); }

void PluginTest::StartDevice(int32_t id) {
  Bind();
  Context()->DeviceId = id;
  ASSERT_NE(Quorvel_Init(Context()), 0);
  Fake().Calls.clear();
  Fake().MessageBoxes.clear();
}

void PluginTest::ExpectOneErrorBox(const char* text) {
  ASSERT_EQ(Fake().MessageBoxes.size(), 1u);
  const RecordedMessageBox& box = Fake().MessageBoxes[0];
  EXPECT_EQ(box.Owner, nullptr);
  EXPECT_EQ(box.Text, text);
  EXPECT_EQ(box.Caption, "Error");
  EXPECT_EQ(box.Style, 0x10u);
}

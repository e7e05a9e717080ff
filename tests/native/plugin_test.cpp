#include "plugin_test.h"

#include "driver/binding.h"
#include "plugin/exports.h"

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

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

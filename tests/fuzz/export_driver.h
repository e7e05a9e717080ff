// The driver of the exports' fuzz target: the fake driver's entry points
// answering from the fuzzer's input, keeping their own view of the device
// and the filter, and making data callbacks when the input says so (also
// from inside DelFilter and StopDVB).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "driver/abi.h"
#include "export_model.h"

class FuzzedDataProvider;

// A device the driver reports from CheckForDVBEx/CheckForDVBExEx.
struct ReportedDevice {
  int32_t Id;
  int32_t TunerType;
  bool NullName;
  size_t NameLength;  // up to the field's size; the field's size: no terminator
};

struct DriverScript {
  int32_t Answers[kEntryPointCount] = {};
  std::vector<ReportedDevice> Devices;
  int32_t TunerType = 0;
  float OddFloat = 0.0f;
  unsigned char RecordByte = 0;  // what the status records are filled with
  bool BlockInDelFilter = false;
  bool BlockInStopDVB = false;
  bool HandleOnRefusal = false;  // SetFilter writes a handle when it refuses
  intptr_t BlockFirst = 0;
  intptr_t BlockSecond = 0;
  int32_t HelperAnswer = 0;
  // The driver's own view.
  bool DeviceOpen = false;
  bool FilterLive = false;
  int32_t LiveHandle = 0;
  uint32_t NextHandle = 0;
  StreamDataCallbackType Callback = nullptr;  // the last one SetFilter was given
  intptr_t ExpectedDiseqcFirst = 0;
  intptr_t ExpectedDiseqcSecond = 0;
  DriverEvents Events;  // of the current step
};

DriverScript& Script();

// Fresh fakes and script; the entry points made present as the input says.
// True when every mandatory one is present (the driver binds).
bool SetUpDriver(FuzzedDataProvider& input);
// Draws new answers and behaviour for part of the driver.
void RedrawDriver(FuzzedDataProvider& input);
// The next data callback's block: null and odd pointers, zero and odd lengths.
void DrawBlock(FuzzedDataProvider& input);
// One data callback now, on the callback the driver was last given (or the
// plug-in's, as a driver that kept it from an earlier load would).
void SendBlock();
// The device table the last check filled agrees with the devices reported.
void CheckDeviceTable(const char* step);

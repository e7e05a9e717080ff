// The device chooser's list and button logic against a combo box double that
// behaves like the system's (unsorted list, CB_ERR for refused lines and bad
// indices, CB_SETCURSEL with CB_ERR clearing the selection).
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "devices/chooser_list.h"
#include "plugin_test.h"

namespace {

// A combo box double that works without a window. Box() hands out Send together with this object
// as the target, so the list code under test drives it exactly as it would a real box.
// State-changing messages are logged before they are carried out, so Log also shows the ones the
// box then refuses.
struct FakeCombo {
  struct Item {
    std::string Text;
    intptr_t Data = 0;
  };
  std::vector<Item> Items;
  intptr_t Selection = kComboError;
  std::set<std::string> Refused;  // lines CB_ADDSTRING fails on
  std::vector<std::string> Log;

  // The index is unsigned, so a -1 sent as wParam becomes the largest value and fails this one
  // test along with indices past the end.
  bool Valid(uintptr_t index) const { return index < Items.size(); }

  static intptr_t Send(void* target, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    FakeCombo& combo = *static_cast<FakeCombo*>(target);
    intptr_t index = static_cast<intptr_t>(wParam);
    switch (message) {
      case kComboResetContent:
        combo.Log.push_back("RESETCONTENT");
        combo.Items.clear();
        combo.Selection = kComboError;
        return 0;
      case kComboAddString: {
        std::string text = reinterpret_cast<const char*>(lParam);
        combo.Log.push_back("ADDSTRING " + text);
        // A refused line is never stored, so later lines move up: with "Tuner B" refused between A
        // and C, C gets index 1, not its table index 2.
        if (combo.Refused.count(text) != 0) return kComboError;
        combo.Items.push_back({text, 0});
        return static_cast<intptr_t>(combo.Items.size() - 1);
      }
      case kComboSetCurSel:
        combo.Log.push_back("SETCURSEL " + std::to_string(index));
        // An index outside the list clears the selection instead of keeping the old one; the
        // refused-line cases depend on this.
        combo.Selection = combo.Valid(wParam) ? index : kComboError;
        return combo.Selection;
      case kComboSetItemData:
        combo.Log.push_back("SETITEMDATA " + std::to_string(index) + " " + std::to_string(lParam));
        if (!combo.Valid(wParam)) return kComboError;
        combo.Items[wParam].Data = lParam;
        return 1;
      case kComboGetCurSel:
        combo.Log.push_back("GETCURSEL");
        return combo.Selection;
      case kComboGetItemData:
        combo.Log.push_back("GETITEMDATA " + std::to_string(index));
        // The error value cannot be told apart from an item whose data really is -1, which is why
        // a device with id -1 cannot be chosen.
        return combo.Valid(wParam) ? combo.Items[wParam].Data : kComboError;
      default:
        ADD_FAILURE() << "unexpected message " << message;
        return 0;
    }
  }

  ComboBox Box() { return ComboBox{Send, this}; }

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const Item& item : Items) lines.push_back(item.Text);
    return lines;
  }
};

struct Device {
  int32_t Id;
  std::string Name;
};

// Differs from kComboError, so a row can say "the user leaves the selection as the list set it"
// without that reading as a cleared selection.
const intptr_t kKeepSelection = -2;

// One dialog session from table to owner: the device table, the lines and selection the list must
// show, the user's action, and what must remain afterwards.
struct ChooserCase {
  const char* Name;
  std::vector<Device> Devices;
  std::set<std::string> Refused;
  int32_t OpenedWith;
  // What the dialog shows.
  std::vector<std::string> Lines;
  intptr_t InitialSelection;
  // What the user does: choose a line (or not) and send a command.
  intptr_t Choose;
  uintptr_t Command;
  // What follows.
  bool Ends;
  int32_t DialogDeviceIdAfter;
  // Empty means the owner's control is not written at all. That has to differ from 0, which is a
  // real written value when the default line is confirmed.
  std::optional<uint32_t> OwnerControl;
};

// Fills the table to kMaxDevices with ids counting up from 100, so the line at index 5 carries id
// 105 and the last line, index 31, carries 131.
std::vector<Device> ThirtyTwoDevices() {
  std::vector<Device> devices;
  for (int32_t i = 0; i < kMaxDevices; ++i) devices.push_back({100 + i, "Tuner " + std::to_string(i)});
  return devices;
}

std::vector<std::string> NamesOf(const std::vector<Device>& devices) {
  std::vector<std::string> names;
  for (const Device& device : devices) names.push_back(device.Name);
  return names;
}

// Packs the value as WM_COMMAND does, with the control id in the low 16 bits and the notification
// code above it: Command(1, 1) gives 0x10001.
uintptr_t Command(uint16_t id, uint16_t notification = 0) {
  return (static_cast<uintptr_t>(notification) << 16) | id;
}

// With an empty table the one default line has item data 0 and starts unselected. Confirming it
// after choosing it therefore yields id 0, while confirming without a choice keeps the id the
// dialog was opened with, here 7. Ids are signed but the owner's control is unsigned, so -1
// arrives there as 4294967295.
std::vector<ChooserCase> Cases() {
  const std::vector<Device> two = {{1, "Tuner A"}, {2, "Tuner B"}};
  return {
      {"EmptyTableConfirmDefaultLine", {}, {}, 7, {"Default device"}, kComboError, 0, Command(1), true,
       0, 0u},
      {"EmptyTableConfirmNothingSelected", {}, {}, 7, {"Default device"}, kComboError, kKeepSelection,
       Command(1), true, 7, 7u},
      {"MinusOneNothingSelectedWritesUnsigned", {}, {}, -1, {"Default device"}, kComboError,
       kKeepSelection, Command(1), true, -1, 4294967295u},
      {"OpenedIdSelected", two, {}, 2, {"Tuner A", "Tuner B"}, 1, kKeepSelection, Command(1), true, 2,
       2u},
      {"ChooseOtherLine", two, {}, 2, {"Tuner A", "Tuner B"}, 1, 0, Command(1), true, 1, 1u},
      {"NoIdMatchesNothingSelected", two, {}, 9, {"Tuner A", "Tuner B"}, kComboError, kKeepSelection,
       Command(1), true, 9, 9u},
      {"DuplicateIdsLastSelected", {{1, "Tuner A"}, {2, "Tuner B"}, {1, "Tuner C"}}, {}, 1,
       {"Tuner A", "Tuner B", "Tuner C"}, 2, kKeepSelection, Command(1), true, 1, 1u},
      {"FullTableAllListed", ThirtyTwoDevices(), {}, 131, NamesOf(ThirtyTwoDevices()), 31, 5,
       Command(1), true, 105, 105u},
      {"DeviceWithIdMinusOneCannotBeChosen", {{-1, "Tuner M"}, {3, "Tuner C"}}, {}, 3,
       {"Tuner M", "Tuner C"}, 1, 0, Command(1), true, 3, 3u},
      {"RefusedLineGetsNoItemData", {{4, "Tuner A"}, {5, "Tuner B"}, {6, "Tuner C"}}, {"Tuner B"}, 6,
       {"Tuner A", "Tuner C"}, 1, kKeepSelection, Command(1), true, 6, 6u},
      {"RefusedLineWithTheIdClearsSelection", {{5, "Tuner A"}, {5, "Tuner B"}}, {"Tuner B"}, 5,
       {"Tuner A"}, kComboError, kKeepSelection, Command(1), true, 5, 5u},
      {"Cancel", two, {}, 1, {"Tuner A", "Tuner B"}, 0, 1, Command(2), true, 1, std::nullopt},
      {"CancelWithNotification", two, {}, 1, {"Tuner A", "Tuner B"}, 0, 1, Command(2, 1), true, 1,
       std::nullopt},
      // Result 0x10001: the choice is taken, but the owner is not written.
      {"OkWithNotificationCode", two, {}, 1, {"Tuner A", "Tuner B"}, 0, 1, Command(1, 1), true, 2,
       std::nullopt},
      // The combo box's own notifications do not end the dialog.
      {"ComboNotificationIgnored", two, {}, 1, {"Tuner A", "Tuner B"}, 0, 1, Command(1000, 1), false, 1,
       std::nullopt},
  };
}

void PrintTo(const ChooserCase& row, std::ostream* out) { *out << row.Name; }

class ChooserTest : public PluginTest, public ::testing::WithParamInterface<ChooserCase> {
 protected:
  // A stale entry follows the valid ones, as a failed later check leaves it;
  // it carries the opened id, so listing it would show in the selection too.
  void FillTable(const std::vector<Device>& devices, int32_t staleId) {
    for (size_t i = 0; i < devices.size(); ++i) {
      DeviceTable[i].Id = devices[i].Id;
      CopyText(DeviceTable[i].Name, sizeof DeviceTable[i].Name, devices[i].Name.c_str());
    }
    DeviceCount = static_cast<int32_t>(devices.size());
    // A full table has no slot left for a stale entry, so the 32-device row runs without one.
    if (devices.size() < kMaxDevices) {
      DeviceTable[devices.size()].Id = staleId;
      CopyText(DeviceTable[devices.size()].Name, kDeviceNameSize, "Stale");
    }
  }
};

// Runs a row in the dialog's order: fill the list, let the user act, handle the command, then turn
// the result into the owner's value. DialogDeviceId carries the id between these steps, so it must
// be set before the list is filled.
TEST_P(ChooserTest, ListsDevicesAndTakesTheChoice) {
  const ChooserCase& row = GetParam();
  FillTable(row.Devices, row.OpenedWith);
  FakeCombo combo;
  combo.Refused = row.Refused;
  DialogDeviceId = row.OpenedWith;  // as the export does before opening the dialog

  FillDeviceList(combo.Box());
  EXPECT_EQ(combo.Lines(), row.Lines);
  EXPECT_EQ(combo.Selection, row.InitialSelection);
  for (size_t i = 0; i < combo.Items.size(); ++i) {
    // "Default device" keeps item data 0; device lines carry their id.
    int32_t expected = row.Devices.empty() ? 0 : -100;
    // Items are matched by text because a refused line shifts the indices. A line that matches no
    // device keeps the expected -100, an id no row uses, and so fails.
    for (const Device& device : row.Devices) {
      if (device.Name == combo.Items[i].Text) expected = device.Id;
    }
    EXPECT_EQ(combo.Items[i].Data, expected) << combo.Items[i].Text;
  }

  // Set directly rather than through Send, as a user's click changes the box without a message
  // from the code under test.
  if (row.Choose != kKeepSelection) combo.Selection = row.Choose;
  // A marker value: a command that does not end the dialog must leave the result as it was.
  intptr_t result = 0x5A5A;
  EXPECT_EQ(HandleChooserCommand(combo.Box(), row.Command, &result), row.Ends);
  if (row.Ends) {
    EXPECT_EQ(result, static_cast<intptr_t>(row.Command));
  } else {
    EXPECT_EQ(result, 0x5A5A);
  }
  EXPECT_EQ(DialogDeviceId, row.DialogDeviceIdAfter);

  uint32_t value = 0xDEAD;
  // The owner's value is asked for only once the dialog has ended, since before that the result is
  // still the marker.
  bool written = row.Ends && OwnerControlValue(result, &value);
  EXPECT_EQ(written ? std::optional<uint32_t>(value) : std::nullopt, row.OwnerControl);
}

// The row names become test names, so each must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Rows, ChooserTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.Name); });

class ChooserMessagesTest : public PluginTest {};

// The exact message sequence: the selection is sent before the index is
// tested, item data only for lines the box accepted.
TEST_F(ChooserMessagesTest, SelectionIsSentEvenForARefusedLine) {
  // Both A and B carry the opened id 5. A is added at index 0 and selected; B is refused, so the
  // -1 it got back is sent as the selection and clears A's. C has another id, so it gets item data
  // but no selection message.
  DeviceTable[0] = {5, "Tuner A", 0};
  DeviceTable[1] = {5, "Tuner B", 0};
  DeviceTable[2] = {6, "Tuner C", 0};
  DeviceCount = 3;
  DialogDeviceId = 5;
  FakeCombo combo;
  combo.Refused = {"Tuner B"};
  FillDeviceList(combo.Box());
  EXPECT_EQ(combo.Log, (std::vector<std::string>{"RESETCONTENT", "ADDSTRING Tuner A", "SETCURSEL 0",
                                                 "SETITEMDATA 0 5", "ADDSTRING Tuner B",
                                                 "SETCURSEL -1", "ADDSTRING Tuner C",
                                                 "SETITEMDATA 1 6"}));
}

TEST_F(ChooserMessagesTest, ConfirmAsksItemDataOnlyWithASelection) {
  FakeCombo combo;
  // The item is placed directly, so the log holds only what confirming sends.
  combo.Items = {{"Tuner A", 4}};
  DialogDeviceId = 9;
  intptr_t result;
  HandleChooserCommand(combo.Box(), 1, &result);
  EXPECT_EQ(combo.Log, std::vector<std::string>{"GETCURSEL"});
  // With a line selected, the second confirm also asks for its item data, and that 4 replaces the
  // 9 in DialogDeviceId.
  combo.Selection = 0;
  HandleChooserCommand(combo.Box(), 1, &result);
  EXPECT_EQ(combo.Log, (std::vector<std::string>{"GETCURSEL", "GETCURSEL", "GETITEMDATA 0"}));
  EXPECT_EQ(DialogDeviceId, 4);
}

TEST_F(ChooserMessagesTest, DialogThatFailedToOpenWritesNothing) {
  DialogDeviceId = 3;
  uint32_t value = 0;
  // 0 and -1 are what the system's dialog call returns when no dialog could be shown. Only the
  // plain OK result 1 passes DialogDeviceId on.
  EXPECT_FALSE(OwnerControlValue(0, &value));
  EXPECT_FALSE(OwnerControlValue(-1, &value));
  EXPECT_TRUE(OwnerControlValue(1, &value));
  EXPECT_EQ(value, 3u);
}

}  // namespace

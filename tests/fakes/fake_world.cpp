/*
 * Holds the single FakeWorld that the test doubles read their script from and log to.
 */
#include "fakes.h"

FakeWorld& Fake() {
  static FakeWorld world;
  return world;
}

void ResetFakes() {
  Fake() = FakeWorld();
  FakeDriver& driver = Fake().Driver;
  Answer(driver.CheckForDVB, 1);
  Answer(driver.StartDVB, 1);
  Answer(driver.StopDVB, 1);
  Answer(driver.SetChannel, 1);
  Answer(driver.SetFilter, 1);
  Answer(driver.DelFilter, 1);
}

std::vector<std::string> CallsStartingWith(const std::string& prefix) {
  std::vector<std::string> result;
  for (const std::string& call : Fake().Calls) {
    // A bare name also matches longer ones: "SetChannel" finds "SetChannelEx(...)" too, while
    // "SetChannel(" does not.
    if (call.compare(0, prefix.size(), prefix) == 0) result.push_back(call);
  }
  return result;
}

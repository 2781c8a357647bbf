/*
 * Checks a table of error codes paired with optional handlers, from the three codes it starts with
 * to its limit of 1000 entries. Each test gets a fresh registry and a zeroed call counter. Lookups
 * go by code and stop at the first match, so order decides which duplicate counts. Raising a code
 * whose handler is null ends the process, so those cases run as death tests.
 */
#include <gtest/gtest.h>

#include <memory>

#include "errors/error_registry.h"

namespace {

int calls;
void CountingHandler() { ++calls; }

class ErrorRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { calls = 0; }
  std::unique_ptr<ErrorRegistry> registry = std::make_unique<ErrorRegistry>();
};

TEST_F(ErrorRegistryTest, ConstructionRegistersOneTwoThreeWithoutHandlers) {
  ASSERT_EQ(registry->count, 3);
  for (int16_t i = 0; i < 3; ++i) {
    EXPECT_EQ(registry->codes[i], i + 1);
    EXPECT_EQ(registry->handlers[i], nullptr);
  }
  EXPECT_EQ(registry->GetHandler(3), nullptr);
}

TEST_F(ErrorRegistryTest, UnknownCodesAreRefusedAndChangeNothing) {
  EXPECT_EQ(registry->Raise(4), -1);
  EXPECT_EQ(registry->SetHandler(4, CountingHandler), -1);
  EXPECT_EQ(registry->Remove(4), -1);
  EXPECT_EQ(registry->GetHandler(4), nullptr);
  EXPECT_EQ(registry->count, 3);
  EXPECT_EQ(calls, 0);
}

TEST_F(ErrorRegistryTest, AddFillsTheTableToItsCapacity) {
  // Codes 100 to 1095 take indexes 3 to 998, leaving only index 999 free for code 5000.
  for (int16_t i = 0; i < 996; ++i)
    ASSERT_EQ(registry->Add(static_cast<int16_t>(100 + i), nullptr), i + 3);
  EXPECT_EQ(registry->Add(5000, nullptr), 999);
  EXPECT_EQ(registry->count, 1000);
  EXPECT_EQ(registry->Add(5001, CountingHandler), -1);
  EXPECT_EQ(registry->count, 1000);
  EXPECT_EQ(registry->GetHandler(5001), nullptr);
}

TEST_F(ErrorRegistryTest, RemoveKeepsTheOrderOfTheOthers) {
  EXPECT_EQ(registry->Remove(2), 2);
  EXPECT_EQ(registry->codes[0], 1);
  EXPECT_EQ(registry->codes[1], 3);
  EXPECT_EQ(registry->Remove(2), -1);
}

TEST_F(ErrorRegistryTest, LookupsTakeTheFirstEntryOfACode) {
  EXPECT_EQ(registry->Add(3, CountingHandler), 3);
  EXPECT_EQ(registry->GetHandler(3), nullptr);          // entry 2 comes first
  EXPECT_EQ(registry->Remove(3), 3);                    // removes entry 2 ...
  EXPECT_EQ(registry->GetHandler(3), CountingHandler);  // ... so the later one is reached
  // Raise returns -1 for a handled code as well as an unknown one, so only the counter shows that
  // the handler ran.
  EXPECT_EQ(registry->Raise(3), -1);
  EXPECT_EQ(calls, 1);
}

TEST_F(ErrorRegistryTest, RaiseCallsTheHandlerOnceAndReturns) {
  EXPECT_EQ(registry->SetHandler(3, CountingHandler), 1);
  EXPECT_EQ(registry->GetHandler(3), CountingHandler);
  EXPECT_EQ(registry->Raise(3), -1);
  EXPECT_EQ(calls, 1);
}

using ErrorRegistryDeathTest = ErrorRegistryTest;

TEST_F(ErrorRegistryDeathTest, RaiseWithoutHandlerEndsTheProgramWithTheCode) {
  // The exit happens in a child process, so this registry lives on for the steps below.
  EXPECT_EXIT(registry->Raise(3), ::testing::ExitedWithCode(3), "");
  // A handler that was set and then replaced by none ends the program again.
  registry->SetHandler(3, CountingHandler);
  registry->SetHandler(3, nullptr);
  EXPECT_EXIT(registry->Raise(3), ::testing::ExitedWithCode(3), "");
  // Adding code 3 with a handler does not shadow entry 2.
  registry->Add(3, CountingHandler);
  EXPECT_EXIT(registry->Raise(3), ::testing::ExitedWithCode(3), "");
}

TEST_F(ErrorRegistryDeathTest, TheExitStatusIsTheCodesLowEightBits) {
  registry->Add(300, nullptr);
  registry->Add(-1, nullptr);
  // 300 is 256 + 44, so the status is 44; -1 has all low bits set, giving 255.
  EXPECT_EXIT(registry->Raise(300), ::testing::ExitedWithCode(300 & 0xFF), "");
  EXPECT_EXIT(registry->Raise(-1), ::testing::ExitedWithCode(255), "");
}

}  // namespace

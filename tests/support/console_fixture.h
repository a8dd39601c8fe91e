#pragma once

#include <gtest/gtest.h>

#include "console/cursor.h"
#include "console/file_presence.h"
#include "console/key_codes.h"
#include "console/sound.h"
#include "platform/headless/headless_backend.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "state/session.h"
#include "text/fold.h"

namespace kelmo::test {

// The console services on a fresh headless screen and keyboard, without the program.
class ConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::SetActiveBackend(&backend);
    platform::ResetKeyboard();
    platform::ResetScreen();
    Session = {};
    Session.VideoMode = 3;
  }
  void TearDown() override { platform::SetActiveBackend(nullptr); }
  platform::HeadlessBackend backend;
};

}  // namespace kelmo::test

/*
 * Holds the one key queue between the backends, which fill it through KeyArrived, and the program,
 * which empties it from the front. Reading and waiting both poll the backend first, so input that
 * has already come is seen before anything blocks.
 */
#include "platform/keyboard.h"

#include <deque>
#include <vector>

#include "platform/backend.h"
#include "platform/files.h"

namespace kelmo::platform {
namespace {

struct KeyTrap {
  int shiftState;
  int scanCode;
  TrapHandler handler;
};

std::deque<std::string> queue;
std::vector<KeyTrap> traps;
bool trapsEnabled = false;

constexpr int ScanCodeC = 46;
constexpr int ShiftCtrl = 0x04;

}  // namespace

void KeyArrived(const std::string& key) {
  // A terminal delivers Ctrl-C as byte 3 whatever Num Lock and Caps Lock say.
  if (trapsEnabled && key == "\x03") {
    // The first matching trap in order of definition takes the key; with no match it is queued as
    // usual.
    for (const KeyTrap& trap : traps) {
      if (trap.scanCode == ScanCodeC && (trap.shiftState & ShiftCtrl) && trap.handler) {
        trap.handler();
        return;
      }
    }
  }
  queue.push_back(key);
}

void ResetKeyboard() {
  queue.clear();
  traps.clear();
  trapsEnabled = false;
}

bool KeyWaiting() { return !queue.empty(); }

std::string ReadKeyString() {
  ActiveBackend().PollInput();
  if (queue.empty()) return {};
  std::string key = std::move(queue.front());
  queue.pop_front();
  return key;
}

void WaitForKey(int timeoutMs) {
  ActiveBackend().PollInput();
  // A key already here returns at once; only a real wait presents the screen, so that it is up to
  // date while the program blocks.
  if (!queue.empty()) return;
  ActiveBackend().Present();
  LetGoOfClosedFiles();
  ActiveBackend().WaitForInput(timeoutMs);
}

void DefineKeyTrap(int shiftState, int scanCode, TrapHandler handler) {
  traps.push_back({shiftState, scanCode, handler});
}
void EnableKeyTraps(bool enabled) { trapsEnabled = enabled; }
bool KeyTrapsEnabled() { return trapsEnabled; }

}  // namespace kelmo::platform

#pragma once

#include <termios.h>

#include <csignal>
#include <string>

namespace kelmo::platform::signals {

// Set by the handlers, which do nothing else but wake the input wait.
extern volatile std::sig_atomic_t terminateSignal;  // SIGTERM, SIGHUP or SIGQUIT, 0 when none
extern volatile std::sig_atomic_t interrupts;       // SIGINT count: acts as Ctrl-C
extern volatile std::sig_atomic_t stopRequested;    // SIGTSTP
extern volatile std::sig_atomic_t continued;        // SIGCONT
extern volatile std::sig_atomic_t resized;          // SIGWINCH

void Install();
void Uninstall();
int WakeFd();  // readable after any signal; drain with DrainWake
void DrainWake();
// What a crash handler writes and restores before the default action runs.
void SetEmergencyRestore(const std::string& bytes, const termios& saved);
void ClearEmergencyRestore();
// Stops the process as the shell's job control expects, returns when continued.
void StopSelf();

}  // namespace kelmo::platform::signals

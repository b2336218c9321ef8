// How the door ends: one EndProgram that throws ProgramEnded with the exit
// code, caught in main(). Also the exit codes that are not file errors.
#pragma once

namespace dialbook {

inline constexpr int kExitNormal = 0;
inline constexpr int kExitNoDriver = 1;
// The caller left: end of input on the line, a hang-up signal, or the idle
// or time limit. No file error number is 3 for the calls the door makes.
inline constexpr int kExitCallerGone = 3;
inline constexpr int kExitUsage = 64;
// A drop file the door cannot use: a door32.sys cut short, a comm type or
// handle that is not a number, a handle open on neither socket nor terminal.
// Beside 64 as sysexits.h has it (EX_DATAERR); no errno of the door's calls.
inline constexpr int kExitBadDropFile = 65;
// The door cannot start safely: no descriptor is left for its own wake-up
// pipe, without which a hang-up could not end a visit. EX_OSERR of sysexits.h.
inline constexpr int kExitNoResources = 71;

struct ProgramEnded {
  int exitCode;
};

[[noreturn]] inline void EndProgram(int exitCode) { throw ProgramEnded{exitCode}; }

}  // namespace dialbook

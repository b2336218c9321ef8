// Runs a program and writes its peak resident memory (KiB) and exit status to
// a file, for scripts/bench: "peak_memory RESULT PROGRAM ARGS...". The
// program inherits the standard streams. The peak that the kernel reports for
// a child includes what the child held before exec, so the child is forked
// from this small program and not from the script's interpreter.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: peak_memory RESULT PROGRAM ARGS...\n");
    return 64;
  }
  const pid_t child = fork();
  if (child == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return 71;
  std::FILE* result = std::fopen(argv[1], "w");
  if (result == nullptr) return 73;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::fprintf(result, "%ld %d\n", usage.ru_maxrss, code);
  return std::fclose(result) == 0 ? 0 : 74;
}

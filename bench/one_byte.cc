// A floor for scripts/bench: the smallest C++ program linked as the door is
// (libstdc++ and all), writing one byte to its standard output. Its start-up
// and memory show what the door costs before it does anything of its own.
#include <unistd.h>

#include <string>

int main(int argc, char**) {
  const std::string byte = std::to_string(argc).substr(0, 1);
  return write(1, byte.data(), byte.size()) == 1 ? 0 : 1;
}

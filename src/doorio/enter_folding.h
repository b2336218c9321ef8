// A caller's Enter as one CR: terminals and telnet send it as CR LF or CR NUL,
// and the door's prompts wait for CR alone. Push-fed, one byte at a time.
#pragma once

#include <cstdint>

namespace dialbook {

class EnterFolding {
 public:
  // False for the LF or NUL right after a CR: it is part of that Enter.
  bool Keep(uint8_t byte) {
    const bool afterCr = afterCr_;
    afterCr_ = byte == '\r';
    return !(afterCr && (byte == '\n' || byte == '\0'));
  }

 private:
  bool afterCr_ = false;
};

}  // namespace dialbook

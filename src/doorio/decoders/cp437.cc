/*
 * Reads CP437 glyphs by byte index; the way back is a linear search over the table's upper half.
 */
#include "doorio/decoders/cp437.h"

#include "doorio/decoders/utf8.h"

namespace dialbook {

void AppendCp437Glyph(std::string& out, uint8_t byte) { AppendUtf8(out, kCp437[byte]); }

int Cp437UpperByte(char32_t character) {
  if (character < 0x80) return -1;
  for (int byte = 0x80; byte < 0x100; ++byte) {
    if (kCp437[byte] == character) return byte;
  }
  return -1;
}

}  // namespace dialbook

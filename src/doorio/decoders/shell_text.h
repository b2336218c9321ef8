// Text from files, shown at the sysop's shell (a UTF-8 terminal): names and
// lines as the door's files hold them, and text from a file the sysop hands
// the door. No byte of it can form a control sequence there (an ESC or OSC
// that sets the window title or the clipboard), and nothing splits a column.
#pragma once

#include <string>
#include <string_view>

namespace dialbook {

// CP437 text (the index's names, a listing's lines): printable ASCII as it
// is, every other byte as its glyph, control characters too.
void AppendShellText(std::string& out, std::string_view cp437);
std::string ShellText(std::string_view cp437);

// UTF-8 text: its characters as they are, but a C0 control character and
// DEL as their CP437 glyphs, and a C1 control character or a byte that is
// not well-formed UTF-8 as U+FFFD.
void AppendShellUtf8(std::string& out, std::string_view utf8);
std::string ShellUtf8(std::string_view utf8);

}  // namespace dialbook

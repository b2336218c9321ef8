// The bulletins' lines in the design's own form: its caret codes ("^4",
// "^5", "^7"), "@9" and "@C!" written as text, and caller text as it is, for
// the boards that read those codes.
#pragma once

#include <string>

#include "bulletins/bulletin_lines.h"
#include "doorio/text_file.h"

namespace dialbook {

class DesignLines : public LineSink {
 public:
  explicit DesignLines(TextWriter& out) : out_(out) {}

  void Colour(char code) override {
    line_ += '^';
    line_ += code;
  }
  void DoorText(std::string_view text) override { line_ += text; }
  void CallerText(std::string_view text) override { line_ += text; }
  void DesignCode(std::string_view code) override { line_ += code; }
  void PageBreak() override { out_.WriteLine("@9"); }
  void EndLine() override {
    out_.WriteLine(line_);
    line_.clear();
  }

 private:
  TextWriter& out_;
  std::string line_;
};

}  // namespace dialbook

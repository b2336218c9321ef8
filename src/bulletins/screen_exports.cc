#include "bulletins/screen_exports.h"

#include "bulletins/bulletin_lines.h"
#include "bulletins/caller_text.h"
#include "doorio/checked.h"
#include "doorio/file_ops.h"
#include "doorio/text_file.h"
#include "listings/door_file_names.h"

namespace dialbook {
namespace {

// Shows nothing: a space rubbed out again by a backspace, the one way to
// break a code in a file that may hold no codes at all.
constexpr std::string_view kTextBreaker = " \b";
// Puts the colours back as the host had them after the last line.
constexpr std::string_view kAnsiReset = "\x1b[0m";

// Writes the layout's lines in one of the forms. In ANSI a caller's
// introducer is followed by the colour already in force, which shows nothing.
class ScreenLines : public LineSink {
 public:
  explicit ScreenLines(ScreenForm form) : form_(form) {}

  void Colour(char code) override {
    if (form_ != ScreenForm::kAnsi) return;
    colour_ = AnsiColour(code);
    text_ += colour_;
  }
  void DoorText(std::string_view text) override {
    if (form_ == ScreenForm::kTextUtf8) AppendUtf8Text(text_, text);
    else text_ += text;
  }
  void CallerText(std::string_view text) override {
    AppendScreenText(text_, text, form_ == ScreenForm::kAnsi ? colour_ : kTextBreaker,
                     form_ == ScreenForm::kTextUtf8);
  }
  void BoardCode(std::string_view) override {}
  void PageBreak() override {}
  void EndLine() override { text_ += "\r\n"; }
  int ColumnGap() const override { return 1; }

  // The lines so far, taken by the file.
  std::string& text() { return text_; }
  bool ansi() const { return form_ == ScreenForm::kAnsi; }

 private:
  ScreenForm form_;
  std::string colour_;
  std::string text_;
};

class ScreenExport : public ListingOutput {
 public:
  ScreenExport(FileSystem& files, const std::string& path, ScreenForm form, bool full,
               WriteMode mode)
      : files_(files), file_(files), form_(form), lines_(form), full_(full) {
    ScreenLines rule(form);
    WriteRule(rule);
    rule_ = rule.text();
    if (file_.Create(path, mode) != 0) return;
    if (full) {
      CopyHeader(form == ScreenForm::kAnsi ? kHeaderAnsiFileName : kHeaderTextFileName, form);
    } else {
      WriteShortHeading(lines_);
    }
    Flush();
  }

  // Every block starts with its colour, so it reads the same after any other.
  void Block(const IndexEntry&, int, const ListingRecord& record, std::string& block) override {
    ScreenLines lines(form_);
    lines.text().swap(block);
    if (full_) {
      WriteFullBlock(lines, record);
      WriteAddressLines(lines, record);
    } else {
      WriteShortLine(lines, record);
    }
    lines.text().swap(block);
  }

  std::string OldFile() const override {
    return file_.direct() ? std::string() : file_.finalPath();
  }

  int FinishError() const override { return file_.error() != 0 ? file_.error() : failureError_; }

 protected:
  // The rule before each listing: these files have no page breaks.
  std::string_view Before(int64_t) const override { return rule_; }
  void Emit(std::string_view bytes) override {
    if (usable()) (void)file_.Write(bytes);  // a failure is kept and told at Finish
  }
  void EmitCopy(int from, uint64_t offset, uint64_t size) override {
    if (usable()) (void)file_.Copy(from, offset, size);
  }
  uint64_t Size() const override { return file_.size(); }

  std::string Close() override {
    if (!failure_.empty()) return failure_;
    WriteRule(lines_);
    if (lines_.ansi()) {
      std::string& text = lines_.text();
      text.insert(text.size() - 2, kAnsiReset);
    }
    Flush();
    if (int error = file_.Close()) return FailureReport(error, file_.path());
    return "";
  }

 private:
  bool usable() const { return file_.error() == 0 && failure_.empty(); }

  // The sysop's header as it is, in the output's character set.
  void CopyHeader(const char* name, ScreenForm form) {
    TextReader header(Unchecked(files_));
    if (int error = header.Open(name)) {
      failure_ = FailureReport(error, name);
      failureError_ = error;
      return;
    }
    while (!header.AtEnd()) {
      const std::string line = header.ReadLine();
      if (form == ScreenForm::kTextUtf8) AppendUtf8Text(lines_.text(), line);
      else lines_.text() += line;
      lines_.EndLine();
    }
    if (header.error() != 0) {
      failure_ = FailureReport(header.error(), name);
      failureError_ = header.error();
    }
  }

  void Flush() {
    (void)file_.Write(lines_.text());  // a failure is kept and told at Finish
    lines_.text().clear();
  }

  FileSystem& files_;
  OutputFile file_;
  ScreenForm form_;
  ScreenLines lines_;
  bool full_;
  std::string rule_;
  std::string failure_;
  int failureError_ = 0;
};

}  // namespace

std::string AnsiColour(char code) {
  // The rule in blue, the listing's lines in bright green, the flag words in
  // yellow: the door's own colours, each with a reset so that nothing of the
  // host's (or the header's) colours runs into the lines.
  switch (code) {
    case '4': return "\x1b[0;1;34m";
    case '7': return "\x1b[0;1;33m";
    default: return "\x1b[0;1;32m";
  }
}

std::unique_ptr<ListingOutput> OpenFullScreenExport(FileSystem& files, const std::string& path,
                                                    ScreenForm form,
                                                    WriteMode mode) {
  return std::make_unique<ScreenExport>(files, path, form, true, mode);
}

std::unique_ptr<ListingOutput> OpenShortScreenExport(FileSystem& files, const std::string& path,
                                                     ScreenForm form) {
  return std::make_unique<ScreenExport>(files, path, form, false, WriteMode::kReplace);
}

}  // namespace dialbook

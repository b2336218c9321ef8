// The bulletins' lines in their own form: the caret codes ("^4",
// "^5", "^7"), "@9" and "@C!" written as text, and caller text as it is, for
// the boards that read those codes; and the two bulletins written in it,
// which differ only in their heading and each listing's block.
#pragma once

#include <string>

#include "bulletins/bulletin_blocks.h"
#include "bulletins/bulletin_lines.h"
#include "bulletins/listing_output.h"
#include "doorio/text_file.h"

namespace dialbook {

class CaretLines : public LineSink {
 public:
  explicit CaretLines(std::string& out) : out_(out) {}

  void Colour(char code) override {
    out_ += '^';
    out_ += code;
  }
  void DoorText(std::string_view text) override { out_ += text; }
  void CallerText(std::string_view text) override { out_ += text; }
  void BoardCode(std::string_view code) override { out_ += code; }
  void PageBreak() override { out_ += "@9\r\n"; }
  void EndLine() override { out_ += "\r\n"; }

 private:
  std::string& out_;
};

// A bulletin created at `path` (checked, and complete before it takes the old
// one's place), each listing's block written after the board's page break,
// and the closing rule at the end. Its heading is the opener's to write.
class CaretBulletin : public ListingOutput {
 public:
  using BlockWriter = void (*)(LineSink& sink, const ListingRecord& record);

  CaretBulletin(Platform& platform, const std::string& path, int linesPerListing, BlockWriter block)
      : out_(Checked(platform)), lines_(text_), linesPerListing_(linesPerListing), block_(block) {
    out_.Create(path, WriteMode::kReplace);
    CaretLines rule(plain_);
    WriteRule(rule);
    CaretLines broken(paged_);
    broken.PageBreak();
    WriteRule(broken);
  }

  TextWriter& out() { return out_; }
  LineSink& lines() { return lines_; }

  void Block(const IndexEntry&, int, const ListingRecord& record, std::string& block) override {
    CaretLines lines(block);
    block_(lines, record);
  }

  std::string OldFile() const override {
    return out_.file().direct() ? std::string() : out_.file().finalPath();
  }

 protected:
  std::string_view Before(int64_t place) const override {
    return PageBreakBefore(linesPerListing_, place) ? paged_ : plain_;
  }
  void Emit(std::string_view bytes) override {
    Flush();
    out_.Write(bytes);
  }
  void EmitCopy(int from, uint64_t offset, uint64_t size) override {
    Flush();
    out_.Copy(from, offset, size);
  }
  uint64_t Size() const override { return out_.file().size() + text_.size(); }
  std::string Close() override {
    WriteRule(lines_);
    Flush();
    out_.Close();
    return "";
  }

 private:
  // The lines so far (the heading's), written in one call.
  void Flush() {
    if (text_.empty()) return;
    out_.Write(text_);
    text_.clear();
  }

  TextWriter out_;
  std::string text_;
  CaretLines lines_;
  int linesPerListing_;
  BlockWriter block_;
  std::string plain_;  // the rule before a listing
  std::string paged_;  // the same after the board's page break
};

// One bulletin alone: every listing read into `working` and written.
inline void WriteBulletinAlone(Platform& platform, ListingOutput& bulletin, ListingRecord& working) {
  WalkListings(platform, working, {&bulletin});
  bulletin.Finish();
}

}  // namespace dialbook

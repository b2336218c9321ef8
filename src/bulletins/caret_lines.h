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
      : out_(Checked(platform)), lines_(text_), pager_(linesPerListing), block_(block) {
    out_.Create(path, WriteMode::kReplace);
  }

  TextWriter& out() { return out_; }
  LineSink& lines() { return lines_; }

  void Block(const IndexEntry&, int, const ListingRecord& record, std::string& block) override {
    CaretLines lines(block);
    block_(lines, record);
  }

  void Place(std::string_view block) override {
    pager_.BeforeListing(lines_);
    text_ += block;
    Flush();
  }

  std::string Finish() override {
    WriteRule(lines_);
    Flush();
    out_.Close();
    return "";
  }

 private:
  // The lines so far, written in one call.
  void Flush() {
    out_.Write(text_);
    text_.clear();
  }

  TextWriter out_;
  std::string text_;
  CaretLines lines_;
  BulletinPager pager_;
  BlockWriter block_;
};

// One bulletin alone: every listing read into `working` and written.
inline void WriteBulletinAlone(Platform& platform, ListingOutput& bulletin, ListingRecord& working) {
  WalkListings(platform, working, {&bulletin});
  bulletin.Finish();
}

}  // namespace dialbook

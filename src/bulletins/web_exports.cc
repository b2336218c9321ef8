/*
 * Turns each listing into text for one of two exports, a web page or a JSON document, and writes
 * it through one output file. A constructor writes the opening part, Block makes one listing's
 * text in a shared buffer and hands it back, Emit and EmitCopy put bytes straight into the file,
 * and Close adds the ending. The buffer has to be empty whenever a listing starts, so the opening
 * is flushed as soon as it is made. Write failures do not stop the calls: the file object keeps
 * the error, and Close returns it as a report.
 */
#include "bulletins/web_exports.h"

#include <algorithm>

#include <cstdint>
#include <string_view>

#include "bulletins/caller_text.h"
#include "doorio/checked.h"
#include "doorio/file_ops.h"
#include "listings/board_check.h"
#include "listings/listing_files.h"
#include "listings/user_index.h"

namespace dialbook {
namespace {

// The head is left open here: the HtmlExport constructor adds the title and kStyle before it
// closes it.
constexpr const char* kPageStart =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<meta name=\"generator\" content=\"Dialbook\">\n";

// Field text keeps its spaces as typed (pre-wrap); one listing per card,
// one column on a phone and as many as fit on a wider screen.
constexpr const char* kStyle =
    "<style>\n"
    "body{margin:0;padding:1rem;font-family:system-ui,sans-serif;background:#10131a;"
    "color:#e6e6e6;line-height:1.35}\n"
    "h1{font-size:1.4rem;margin:0 0 1rem}\n"
    "main{display:grid;gap:1rem;grid-template-columns:repeat(auto-fill,minmax(min(100%,22rem),1fr))}\n"
    "article{background:#1b2130;border:1px solid #2f3a52;border-radius:.5rem;padding:.8rem}\n"
    "h2{font-size:1.1rem;margin:0 0 .5rem;color:#7fe08a}\n"
    "dl{display:grid;grid-template-columns:auto 1fr;gap:.15rem .7rem;margin:0}\n"
    "dt{color:#8ea0c0}\n"
    "dd{margin:0}\n"
    "h2,dd,p{white-space:pre-wrap;overflow-wrap:anywhere}\n"
    "p{margin:.4rem 0 0}\n"
    ".flags span{display:inline-block;margin-right:.4rem;padding:0 .35rem;border-radius:.3rem;"
    "background:#3a3320;color:#f0d060}\n"
    "footer{margin-top:1rem;color:#8ea0c0}\n"
    "</style>\n";

// Only `text` is escaped. `tag` and `field` go out as they are, so they must be fixed names from
// the code and never a listing's text.
void HtmlElement(std::string& out, const char* tag, const char* field, std::string_view text) {
  out += '<';
  out += tag;
  out += " class=\"";
  out += field;
  out += "\">";
  AppendHtmlText(out, text);
  out += "</";
  out += tag;
  out += ">";
}

// An address as a link: `scheme` before it, or the URL as it is.
void LinkTerm(std::string& out, const char* label, const char* field, std::string_view scheme,
              std::string_view address) {
  // An empty address leaves out the whole row, label included, so callers need no test of their
  // own.
  if (address.empty()) return;
  out += "<dt>";
  out += label;
  out += "</dt><dd class=\"";
  out += field;
  out += "\"><a href=\"";
  AppendHtmlText(out, std::string(scheme) + std::string(address));
  out += "\">";
  AppendHtmlText(out, address);
  out += "</a></dd>\n";
}

// Writes the row even when `text` is empty; a caller that wants no empty row tests the field
// first, as Render does for the software and the days.
void Term(std::string& out, const char* label, const char* field, std::string_view text) {
  out += "<dt>";
  out += label;
  out += "</dt>";
  HtmlElement(out, "dd", field, text);
  out += '\n';
}

// An export over one OutputFile: the text of each listing is made in
// text_, which is empty between listings.
class WebExport : public ListingOutput {
 public:
  WebExport(FileSystem& files, const std::string& path, WriteMode mode) : file_(files) {
    (void)file_.Create(path, mode);
  }

  int FinishError() const override { return file_.error(); }

  // The listing's text is made where the pending text is (empty here), then
  // taken from it.
  void Block(const IndexEntry& owner, int number, const ListingRecord& record,
             std::string& block) override {
    // Swapping hands over the buffers without copying the text. Render appends, so anything
    // already in `block` would stay in front of the listing; the second swap gives `block` the
    // result and text_ its empty state back.
    text_.swap(block);
    Render(owner, number, record);
    text_.swap(block);
  }

  // Output written directly has no earlier file to offer, which the empty string tells.
  std::string OldFile() const override {
    return file_.direct() ? std::string() : file_.finalPath();
  }

 protected:
  // Appends one listing's text to text_.
  virtual void Render(const IndexEntry& owner, int number, const ListingRecord& record) = 0;
  virtual void End(std::string& out) = 0;
  // Clearing text_ is what keeps it empty between listings. Without it the opening text would turn
  // up again inside the first block.
  void Flush() {
    (void)file_.Write(text_);  // a failure is kept and told at Finish
    text_.clear();
  }
  bool failed() const { return file_.error() != 0; }

  // Goes past text_ straight to the file, so text still pending there would land after these bytes
  // instead of before them. After a failure nothing more is tried here.
  void Emit(std::string_view bytes) override {
    if (!failed()) (void)file_.Write(bytes);  // a failure is kept and told at Finish
  }
  void EmitCopy(int from, uint64_t offset, uint64_t size) override {
    if (!failed()) (void)file_.Copy(from, offset, size);
  }
  uint64_t Size() const override { return file_.size(); }
  // The order matters: the ending is made in text_, flushed, and only then is the file closed. An
  // empty result means success, and RewriteBulletins takes any other text as the reason the output
  // was not written.
  std::string Close() override {
    End(text_);
    Flush();
    if (int error = file_.Close()) return FailureReport(error, file_.path());
    return "";
  }

  std::string text_;

 private:
  OutputFile file_;
};

// A block here has two parts, the listing's markup and, after a NUL, the day it last changed.
// Block joins them, Bytes and Note take them apart, and Noted gathers the latest day for the
// footer that End writes.
class HtmlExport : public WebExport {
 public:
  HtmlExport(FileSystem& files, const std::string& path, const std::string& boardName)
      : WebExport(files, path, WriteMode::kReplace) {
    // The page needs a title and a heading, so an empty board name gets a default; the JSON export
    // writes the empty name as it is.
    const std::string name = boardName.empty() ? std::string("Dialbook") : boardName;
    text_ += kPageStart;
    text_ += "<title>";
    AppendHtmlText(text_, name);
    text_ += " - BBS list</title>\n";
    text_ += kStyle;
    text_ += "</head>\n<body>\n";
    HtmlElement(text_, "h1", "board", name);
    text_ += "\n<main>\n";
    Flush();
  }

  void Block(const IndexEntry& owner, int number, const ListingRecord& record,
             std::string& block) override {
    WebExport::Block(owner, number, record, block);
    // The day the directory last changed: the latest a listing holds. Kept
    // with the block, so a block kept from an earlier change brings it too.
    block += '\0';
    // Days written YYYY-MM-DD sort as text in calendar order, and an empty one sorts before them
    // all. A listing with no updated day therefore gives its created day, and one with neither
    // gives an empty note.
    block += std::max(record.created, record.updated);
  }

  std::string_view Note(std::string_view block) const override {
    // Searches from the end, so the day is what follows the last NUL, whatever the markup before
    // it holds. Bytes must cut at the same place.
    return block.substr(block.rfind('\0') + 1);
  }

 protected:
  std::string_view Before(int64_t) const override { return {}; }
  std::string_view Bytes(std::string_view block) const override {
    // Leaves out the NUL and the day, which are not part of the page.
    return block.substr(0, block.rfind('\0'));
  }
  void Noted(std::string_view day) override {
    // Copied into a string of its own, since the view points into text held elsewhere. An empty
    // day is never greater, so it changes nothing.
    if (day > lastChanged_) lastChanged_ = std::string(day);
  }

  void Render(const IndexEntry&, int, const ListingRecord& r) override {
    // A board --verify found silent is marked as such.
    text_ += r.silent.empty() ? "<article>\n" : "<article class=\"silent\">\n";
    HtmlElement(text_, "h2", "boardName", r.boardName);
    text_ += "\n<dl>\n";
    Term(text_, "Sysop", "sysopName", r.sysopName);
    // Written by hand because Term would escape the two inner elements as plain text. Area code
    // 212 and number 555-0100 read as (212) 555-0100.
    text_ += "<dt>Telephone</dt><dd class=\"telephone\">(";
    HtmlElement(text_, "span", "areaCode", r.areaCode);
    text_ += ") ";
    HtmlElement(text_, "span", "phoneNumber", r.phoneNumber);
    text_ += "</dd>\n";
    Term(text_, "Hours", "hours", r.hours);
    Term(text_, "Location", "location", r.location);
    Term(text_, "Modem", "modemInfo", r.modemInfo);
    text_ += "<dt>Features</dt><dd class=\"flags\">";
    const struct {
      char flag;
      const char* field;
      const char* word;
    } flags[] = {{r.hasFiles, "hasFiles", "Files"},
                 {r.hasDoors, "hasDoors", "Doors"},
                 {r.hasCdRom, "hasCdRom", "CD-ROM"},
                 {r.hasFidoNet, "hasFidoNet", "FidoNet"},
                 {r.isFree, "isFree", "Free"}};
    // A flag that is not set leaves no trace; with none set the Features row stays, with an empty
    // value.
    for (const auto& f : flags) {
      if (!IsSet(f.flag)) continue;
      text_ += "<span class=\"";
      text_ += f.field;
      text_ += "\">";
      text_ += f.word;
      text_ += "</span>";
    }
    text_ += "</dd>\n";
    LinkTerm(text_, "Telnet", "telnet", "telnet://", r.telnet);
    LinkTerm(text_, "SSH", "ssh", "ssh://", r.ssh);
    LinkTerm(text_, "Web", "web", "", r.web);
    if (!r.software.empty()) Term(text_, "Software", "software", r.software);
    if (!r.created.empty()) Term(text_, "Added", "created", r.created);
    if (!r.updated.empty()) Term(text_, "Changed", "updated", r.updated);
    if (const std::string check = CheckText(r); !check.empty()) {
      // The class tells the result of the check apart for styling or scripts, while the label
      // stays the same.
      Term(text_, "Checked", r.silent.empty() ? "answered" : "silent", check);
    }
    text_ += "</dl>\n";
    HtmlElement(text_, "p", "description1", r.description1);
    text_ += '\n';
    HtmlElement(text_, "p", "description2", r.description2);
    text_ += "\n</article>\n";
  }

 private:
  void End(std::string& out) override {
    out += "</main>\n<footer>";
    // Right only once all listings are placed, which holds because Close calls this last. One
    // gives "1 board", none gives "0 boards".
    out += std::to_string(placed());
    out += placed() == 1 ? " board" : " boards";
    out += " listed.";
    if (!lastChanged_.empty()) {
      out += " Last changed <time datetime=\"" + lastChanged_ + "\">" + lastChanged_ + "</time>.";
    }
    out += "</footer>\n</body>\n</html>\n";
  }

  std::string lastChanged_;  // YYYY-MM-DD, "" when no listing holds a day
};

// Starts with a comma, so it can only follow another member of the same object; Render writes the
// id first by hand for that reason.
void JsonMember(std::string& out, const char* name, std::string_view text) {
  out += ",\"";
  out += name;
  out += "\":";
  AppendJsonString(out, text);
}

void JsonFlag(std::string& out, const char* name, char flag) {
  out += ",\"";
  out += name;
  out += "\":";
  out += IsSet(flag) ? "true" : "false";
}

// Writes one object whose listings array is opened by the constructor and closed by End, so the
// file is complete JSON only after Close.
class JsonExport : public WebExport {
 public:
  JsonExport(FileSystem& files, const std::string& path, const std::string& boardName,
             WriteMode mode)
      : WebExport(files, path, mode) {
    text_ += "{\"version\":2,\"board\":";
    AppendJsonString(text_, boardName);
    text_ += ",\n\"listings\":[";
    Flush();
  }

 protected:
  // The separator stays outside the block, so a listing's text does not depend on whether it comes
  // first.
  std::string_view Before(int64_t place) const override { return place == 0 ? "\n" : ",\n"; }

  void Render(const IndexEntry& owner, int number, const ListingRecord& r) override {
    // The record as a number when the index holds one, as its line otherwise.
    const std::string record = RecordNumberText(owner);
    text_ += "{\"id\":";
    if (r.id.empty()) text_ += "null";  // a listing the store has not yet given one
    else AppendJsonString(text_, r.id);
    JsonMember(text_, "ownerName", owner.userName);
    text_ += ",\"ownerRecord\":";
    if (EntryRecordNumber(owner)) text_ += record;
    else AppendJsonString(text_, owner.userRecord);
    text_ += ",\"number\":";
    text_ += std::to_string(number);
    JsonMember(text_, "boardName", r.boardName);
    JsonMember(text_, "sysopName", r.sysopName);
    JsonMember(text_, "areaCode", r.areaCode);
    JsonMember(text_, "phoneNumber", r.phoneNumber);
    JsonMember(text_, "hours", r.hours);
    JsonMember(text_, "location", r.location);
    JsonMember(text_, "modemInfo", r.modemInfo);
    JsonFlag(text_, "hasDoors", r.hasDoors);
    JsonFlag(text_, "hasFiles", r.hasFiles);
    JsonFlag(text_, "hasCdRom", r.hasCdRom);
    JsonFlag(text_, "hasFidoNet", r.hasFidoNet);
    JsonFlag(text_, "isFree", r.isFree);
    JsonMember(text_, "description1", r.description1);
    JsonMember(text_, "description2", r.description2);
    JsonMember(text_, "telnet", r.telnet);
    JsonMember(text_, "ssh", r.ssh);
    JsonMember(text_, "web", r.web);
    JsonMember(text_, "software", r.software);
    JsonMember(text_, "created", r.created);
    JsonMember(text_, "updated", r.updated);
    // A board never checked lacks these three members altogether, so a reader must not expect them
    // in each listing.
    if (!r.checked.empty()) {  // a board --verify has checked
      JsonMember(text_, "answered", r.answered);
      JsonMember(text_, "checked", r.checked);
      JsonMember(text_, "silentSince", r.silent);
    }
    text_ += '}';
  }

 private:
  // No comma follows the last listing. Two listings give a line break, the first, a comma and line
  // break, the second, then the closing line; none gives an empty array closed on the same line.
  void End(std::string& out) override { out += placed() == 0 ? "]}\n" : "\n]}\n"; }
};

}  // namespace

std::unique_ptr<ListingOutput> OpenHtmlExport(FileSystem& files, const std::string& path,
                                              const std::string& boardName) {
  return std::make_unique<HtmlExport>(files, path, boardName);
}

std::unique_ptr<ListingOutput> OpenJsonExport(FileSystem& files, const std::string& path,
                                              const std::string& boardName, WriteMode mode) {
  return std::make_unique<JsonExport>(files, path, boardName, mode);
}

}  // namespace dialbook

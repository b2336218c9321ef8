/*
 * Turns a listing record into named fields for a network message, turns such a message back into a
 * record, and computes a checksum over the fields. The tables tie each key to a record member and
 * are walked in both directions, so a field added to one is both sent and read. Reading checks
 * presence, length and characters field by field, then applies the form's own rules, and hands
 * over the record only when everything has passed.
 */
#include "network/listing_message.h"

#include <vector>

#include "listings/listing_fields.h"

namespace dialbook {
namespace {

struct TextField {
  const char* key;
  // A pointer to member, so one loop can read or fill any text field of any record.
  std::string ListingRecord::*field;
  std::size_t limit;  // as the form takes it; the extra lines as a line holds
  bool always;        // written even when empty
};

constexpr TextField kTexts[] = {
    {"Board", &ListingRecord::boardName, 30, true},
    {"Sysop", &ListingRecord::sysopName, 28, true},
    {"AreaCode", &ListingRecord::areaCode, 3, true},
    {"Phone", &ListingRecord::phoneNumber, 8, true},
    {"Hours", &ListingRecord::hours, 18, true},
    {"Location", &ListingRecord::location, 30, true},
    {"Modem", &ListingRecord::modemInfo, 14, true},
};
constexpr TextField kDescriptions[] = {
    {"Desc1", &ListingRecord::description1, 47, true},
    {"Desc2", &ListingRecord::description2, 47, true},
};
// Left out of the message when empty. A field added here therefore leaves the checksum of records
// that do not use it unchanged.
constexpr TextField kExtras[] = {
    {"Telnet", &ListingRecord::telnet, 200, false},
    {"SSH", &ListingRecord::ssh, 200, false},
    {"Web", &ListingRecord::web, 200, false},
    {"Software", &ListingRecord::software, 60, false},
    {"Created", &ListingRecord::created, 10, false},
    {"Updated", &ListingRecord::updated, 10, false},
};

struct FlagField {
  const char* key;
  char ListingRecord::*field;
};
constexpr FlagField kFlags[] = {
    {"Doors", &ListingRecord::hasDoors},  {"Files", &ListingRecord::hasFiles},
    {"CdRom", &ListingRecord::hasCdRom},  {"FidoNet", &ListingRecord::hasFidoNet},
    {"Free", &ListingRecord::isFree},
};

bool Printable(const std::string& text) {
  for (char ch : text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // refused as below 0x20.
    const auto byte = static_cast<uint8_t>(ch);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

// The field's value into `out`: "" or why it cannot be used.
std::string Take(const NetMessage& message, const TextField& field, std::string& out) {
  const std::optional<std::string> value = message.Field(field.key);
  if (!value) {
    if (field.always) return std::string("no ") + field.key + " field";
    out.clear();
    return "";
  }
  // Counts bytes. A Phone of 8 passes; one of 9 gives "Phone is 9 characters; at most 8".
  if (value->size() > field.limit) {
    return std::string(field.key) + " is " + std::to_string(value->size()) +
           " characters; at most " + std::to_string(field.limit);
  }
  if (!Printable(*value)) return std::string(field.key) + " holds a control character";
  out = *value;
  return "";
}

}  // namespace

NetFields ListingFields(const ListingRecord& record) {
  // The order in which fields are added is also the order ListingCrc sums them in, so moving one
  // changes the checksum.
  NetFields fields;
  for (const TextField& text : kTexts) fields.emplace_back(text.key, record.*text.field);
  for (const FlagField& flag : kFlags) {
    fields.emplace_back(flag.key, IsSet(record.*flag.field) ? "Y" : "N");
  }
  for (const TextField& text : kDescriptions) fields.emplace_back(text.key, record.*text.field);
  for (const TextField& text : kExtras) {
    if (!(record.*text.field).empty()) fields.emplace_back(text.key, record.*text.field);
  }
  return fields;
}

std::string ListingFromFields(const NetMessage& message, ListingRecord& record) {
  ListingRecord read;
  // The message carries no id, so the caller's is kept.
  read.id = record.id;
  const std::vector<const TextField*> texts = [] {
    std::vector<const TextField*> all;
    for (const TextField& text : kTexts) all.push_back(&text);
    for (const TextField& text : kDescriptions) all.push_back(&text);
    for (const TextField& text : kExtras) all.push_back(&text);
    return all;
  }();
  for (const TextField* text : texts) {
    if (std::string problem = Take(message, *text, read.*text->field); !problem.empty()) {
      return problem;
    }
  }
  for (const FlagField& flag : kFlags) {
    const std::optional<std::string> value = message.Field(flag.key);
    // Exactly one capital letter: "y", "Yes" and an empty value are refused.
    if (!value || (*value != "Y" && *value != "N")) {
      return std::string(flag.key) + " is not Y or N";
    }
    read.*flag.field = (*value)[0];
  }
  // The checks a caller's form and --edit make, so that no other board can
  // store what this one's callers could not (a web address that is no URL).
  for (const ListingField& field : dialbook::ListingFields()) {
    const std::string value =
        field.text != nullptr ? read.*field.text : std::string(1, read.*field.flag);
    if (std::string problem = FieldProblemLine(field, value); !problem.empty()) return problem;
  }
  // Reached only when no check has failed; until then the caller's record is untouched.
  record = std::move(read);
  return "";
}

uint32_t ListingCrc(const ListingRecord& record) {
  std::string text;
  // Each field adds a line such as "Doors: Y". The id is not among them, so equal listings with
  // different ids have the same checksum.
  for (const auto& [key, value] : ListingFields(record)) text += key + ": " + value + "\n";
  return Crc32(text);
}

}  // namespace dialbook

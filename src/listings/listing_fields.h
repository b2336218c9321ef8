// Every field of a listing that a caller, --edit or --import may set, by the
// name the JSON export gives it, with the check a value must pass before it
// is stored: the form's lengths for its items, and for the addresses a host,
// a port and a URL as the Internet writes them. One table for every writer.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "listings/listing_record.h"

namespace dialbook {

// The most characters of a host name or address, a web URL, and the software.
inline constexpr std::size_t kMaxHostLength = 60;
inline constexpr std::size_t kMaxWebLength = 70;
inline constexpr std::size_t kMaxSoftwareLength = 30;
// host:port, the port at most 5 digits.
inline constexpr std::size_t kMaxAddressLength = kMaxHostLength + 6;

enum class FieldKind {
  kText,    // CP437 text up to `length`, no control characters
  kPhone,   // prefix "-" suffix, at most 3 and 4 characters, as the form builds it
  kFlag,    // "Y" or "N"
  kTelnet,  // host or host:port
  kSsh,     // host or host:port
  kWeb,     // an http:// or https:// URL
};

struct ListingField {
  std::string_view name;  // as in the JSON export and `--edit NAME=VALUE`
  FieldKind kind;
  std::size_t length;     // the most characters
  std::string ListingRecord::*text = nullptr;  // every kind but kFlag
  char ListingRecord::*flag = nullptr;         // kFlag
};

// The form's 14 items in the order of the file, then telnet, ssh, web and
// software.
std::span<const ListingField> ListingFields();
// The field of that name, or nullptr.
const ListingField* FindListingField(std::string_view name);

// Why `value` (CP437) cannot be stored in the field, in a few words after
// the field's name ("port 0 is not from 1 to 65535"); "" when it can. An
// empty value passes for every kind but kFlag: the form allows it.
std::string FieldProblem(const ListingField& field, std::string_view value);
// The same as one line for the sysop or the caller: "telnet: ...".
std::string FieldProblemLine(const ListingField& field, std::string_view value);

// `value` into the record (a flag as its capital, "y" as "Y"), unchecked.
void SetField(const ListingField& field, ListingRecord& record, std::string_view value);
// The field's value as the JSON export and --edit show it.
std::string FieldValue(const ListingField& field, const ListingRecord& record);

// The checks of the addresses on their own, "" when sound.
std::string HostProblem(std::string_view host);
// host or host:port.
std::string AddressProblem(std::string_view address);
std::string WebProblem(std::string_view url);

}  // namespace dialbook

/*
 * Checks the messages given for values typed into listing fields, and that the field table reaches
 * a record's members. FieldProblemLine runs over two tables of field name, value and expected
 * line: network addresses first, then plain text, telephone numbers and flags. Field turns a row's
 * name into the ListingField the call needs. The last test stores and reads back a value through
 * each entry of the field table.
 */
#include "listings/listing_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace dialbook {
namespace {

const ListingField& Field(std::string_view name) {
  const ListingField* field = FindListingField(name);
  EXPECT_NE(field, nullptr) << name;
  return *field;
}

TEST(FieldProblemLine, AddressesAsTheInternetWritesThem) {
  struct Row {
    const char* field;
    std::string value;
    std::string line;  // "" when the value may be stored
  };
  // The long host is 30 + 1 + 30 = 61 characters, one past its limit, and the long web address 7 +
  // 58 + 6 = 71, also one past. 1.2.3, made of digits and dots alone, is judged as an IPv4
  // address, so its message is not one about host names. An IPv6 address without brackets has its
  // own message, since its colons could be taken for the one before a port.
  const Row rows[] = {
      {"telnet", "", ""},
      {"telnet", "bbs.example.org", ""},
      {"telnet", "nu4.example.org:2323", ""},
      {"telnet", "localhost", ""},
      {"telnet", "192.0.2.7:23", ""},
      {"telnet", "[2001:db8::1]:2323", ""},
      {"ssh", "[::1]", ""},
      {"ssh", "[::ffff:192.0.2.1]", ""},
      {"telnet", "bbs.example.org:0", "telnet: port 0 is not from 1 to 65535"},
      {"telnet", "bbs.example.org:65536", "telnet: port 65536 is not from 1 to 65535"},
      {"telnet", "bbs.example.org:", "telnet: the port must be a number from 1 to 65535"},
      {"ssh", "bbs.example.org:22x", "ssh: the port must be a number from 1 to 65535"},
      {"telnet", ":23", "telnet: no host is given"},
      {"telnet", "bbs_one.example.org", "telnet: a host name holds letters, digits, \"-\" and dots only"},
      {"telnet", "-bbs.example.org", "telnet: a part of a host name neither begins nor ends with \"-\""},
      {"telnet", "bbs..example.org", "telnet: a host name has no empty part between dots"},
      {"telnet", std::string(30, 'a') + "." + std::string(30, 'b'),
       "telnet: the host is 61 characters; at most 60"},
      {"telnet", "256.1.1.1", "telnet: 256.1.1.1 is not an IPv4 address"},
      {"telnet", "1.2.3", "telnet: 1.2.3 is not an IPv4 address"},
      {"telnet", "2001:db8::1", "telnet: an IPv6 address is written in brackets, [2001:db8::1]"},
      {"ssh", "[2001:db8::1::2]", "ssh: [2001:db8::1::2] is not an IPv6 address"},
      {"ssh", "[2001:db8::1", "ssh: write host or host:port, an IPv6 address as [2001:db8::1]:port"},
      {"telnet", "bbs.example.org\r", "telnet: holds a control character"},
      {"web", "http://bbs.example.org/", ""},
      {"web", "https://bbs.example.org:8443/list?x=1#top", ""},
      {"web", "HTTPS://[2001:db8::1]/", ""},
      {"web", "ftp://bbs.example.org/", "web: a web address begins with http:// or https://"},
      {"web", "bbs.example.org", "web: a web address begins with http:// or https://"},
      {"web", "http://bbs.example.org/a b",
       "web: a web address holds no spaces, quotes, <, >, \\ or characters beyond ASCII"},
      {"web", "http://ann@bbs.example.org/", "web: a web address holds no user name"},
      {"web", "http://bbs.example.org:99999/", "web: port 99999 is not from 1 to 65535"},
      {"web", "http:///path", "web: no host is given"},
      {"web", "http://" + std::string(58, 'a') + ".org/x", "web: it is 71 characters; at most 70"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.field) + " " + row.value);
    // The whole line is compared, so a message reworded in the code must be reworded in the rows
    // too.
    EXPECT_EQ(FieldProblemLine(Field(row.field), row.value), row.line);
  }
}

TEST(FieldProblemLine, TheFormsItemsAndLengths) {
  struct Row {
    const char* field;
    std::string value;
    std::string line;
  };
  // 5555-123 has 8 characters just as 555-1234 has, but 4 of them stand before the "-": the parts
  // are measured, not the whole. Both parts may be empty, which is why "-" passes. Ctrl-Z (1Ah)
  // has to be refused in text, as it would end the 14 lines early when the listing is read back.
  const Row rows[] = {
      {"boardName", std::string(30, 'B'), ""},
      {"boardName", std::string(31, 'B'), "boardName: it is 31 characters; at most 30"},
      {"location", "Z\x81rich", ""},  // CP437 holds it
      {"sysopName", "Ann\x1A", "sysopName: holds a control character"},
      {"software", std::string(31, 's'), "software: it is 31 characters; at most 30"},
      {"phoneNumber", "555-1234", ""},
      {"phoneNumber", "-", ""},
      {"phoneNumber", "5551234",
       "phoneNumber: write it as the form does: up to 3 characters, \"-\", up to 4"},
      {"phoneNumber", "5555-123",
       "phoneNumber: write it as the form does: up to 3 characters, \"-\", up to 4"},
      {"hasDoors", "y", ""},
      {"hasDoors", "", "hasDoors: must be Y or N"},
      {"isFree", "yes", "isFree: must be Y or N"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.field) + " " + row.value);
    EXPECT_EQ(FieldProblemLine(Field(row.field), row.value), row.line);
  }
}

TEST(ListingFields, EveryFieldSetAndShownByItsName) {
  ListingRecord record;
  for (const ListingField& field : ListingFields()) {
    // SetField stores without checking the form: "v" comes back from phoneNumber too, though it
    // has no "-". A flag holds one character and is shown in upper case, hence "y" in and "Y" out.
    const std::string value = field.kind == FieldKind::kFlag ? "y" : "v";
    SetField(field, record, value);
    EXPECT_EQ(FieldValue(field, record), field.kind == FieldKind::kFlag ? "Y" : "v") << field.name;
  }
  // A field added to the table or taken from it changes this count.
  EXPECT_EQ(ListingFields().size(), 18u);
  EXPECT_EQ(FindListingField("id"), nullptr);  // the door's own, never set by hand
}

}  // namespace
}  // namespace dialbook

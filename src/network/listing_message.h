// A listing as the fields of a CHANGE message, and back: every field of the
// listing, named for readers of the echo area. The listing's CRC in a STATE
// is the CRC-32 of these fields' canonical lines.
//
//   Board, Sysop, AreaCode, Phone, Hours, Location, Modem,
//   Doors, Files, CdRom, FidoNet, Free (Y or N), Desc1, Desc2,
//   Telnet, SSH, Web, Software, Created, Updated (left out when empty)
#pragma once

#include <cstdint>
#include <string>

#include "listings/listing_record.h"
#include "network/net_message.h"

namespace dialbook {

// The listing's fields, in the order above (the id and version are the
// message's own and are not among them).
NetFields ListingFields(const ListingRecord& record);

// The listing the fields of a message describe, its id left as it is. ""
// when it is one a caller could have typed; otherwise why not, in one line
// (a field missing, too long, or holding a control character).
std::string ListingFromFields(const NetMessage& message, ListingRecord& record);

// CRC-32 of the listing's fields, as a STATE lists it.
uint32_t ListingCrc(const ListingRecord& record);

}  // namespace dialbook

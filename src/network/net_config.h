// Dialbook.ini's [network]: how the board shares its directory with other
// boards over FTN echomail. Without the section nothing is shared and the
// door is as it always was.
//
//   [network]
//   address = 21:1/101              the board's FTN address
//   area = FSX_DIALBOOK             the echo area's tag
//   area_path = /var/spool/ftn/dialbook   the area as the tosser keeps it (*.msg)
//   records = 30000-32767           record numbers for other boards' listings
//   state_days = 7                  how often a STATE is posted
//   hide_after_days = 28            a board silent this long is hidden
//   remove_after_days = 56          and removed after this long
//   signatures = yes                every message must carry a valid signature
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doorio/file_system.h"
#include "listings/ftn_address.h"

namespace dialbook {

struct NetworkConfig {
  bool present = false;  // Dialbook.ini has a [network] section
  FtnAddress address;
  std::string area;
  std::string areaPath;     // as given: a relative path is taken from the installation
  int16_t firstRecord = 30000;
  int16_t lastRecord = 32767;
  int stateDays = 7;
  int hideAfterDays = 28;
  int removeAfterDays = 56;
  bool signatures = true;
  // One line each: a value that is missing or cannot be used. Sharing runs
  // only when there is none.
  std::vector<std::string> problems;

  bool usable() const { return present && problems.empty(); }
};

// Reads [network] from Dialbook.ini in the installation directory (the
// current one). A missing file or section gives present == false.
NetworkConfig LoadNetworkConfig(FileSystem& files);

// The same from the file's bytes.
NetworkConfig ParseNetworkConfig(std::string_view bytes);

// Whether `record` is one the sysop reserved for other boards' listings.
inline bool IsReservedRecord(const NetworkConfig& config, int record) {
  return config.present && record >= config.firstRecord && record <= config.lastRecord;
}

}  // namespace dialbook

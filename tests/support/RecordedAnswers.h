#pragma once

#include <string>

#include "catalog/PartDetails.h"

namespace velmora::testing {

// What the tests of the fuses of UPDI and TPI parts read: recorded answers
// of avrdude (tests/fuses/fixtures) and Debian's avrdude.conf.

inline constexpr const char* kDebianConf = "/etc/avrdude.conf";

// A recorded answer of avrdude by its file name ("7.3-t1614-config-a-vv.log").
[[nodiscard]] std::string RecordedAnswer(const std::string& name);

// The part details of a catalog file, as start-up reads them; empty when the
// file is not there.
[[nodiscard]] ConfDetails CatalogDetailsOf(const std::string& path);

// Debian's file, read once for the whole test program; empty without it.
[[nodiscard]] const ConfDetails& DebianDetails();

}  // namespace velmora::testing

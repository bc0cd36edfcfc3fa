#include "platform/os_text.h"

namespace platform {

// Names on disk, arguments and the environment are bytes, any bytes.
bool OsText_CarriesBytes() { return true; }

}  // namespace platform

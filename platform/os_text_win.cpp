#include "platform/os_text.h"

namespace platform {

// The system hands over names, arguments and the environment as wide text;
// UTF-8 comes only from requests, and a byte there that is not UTF-8 can
// name nothing on disk.
bool OsText_CarriesBytes() { return false; }

}  // namespace platform

#include "http/fetch_metadata.h"

#include "http/text.h"

namespace http {

bool Fetch_IsForeignSubresource(const FetchFields& fields) {
  if (!Text_EqualsNoCase(fields.site, "cross-site") && !Text_EqualsNoCase(fields.site, "same-site"))
    return false;
  const bool navigation = Text_EqualsNoCase(fields.mode, "navigate") &&
                          Text_EqualsNoCase(fields.dest, "document") && fields.get_or_head;
  return !navigation;
}

}  // namespace http

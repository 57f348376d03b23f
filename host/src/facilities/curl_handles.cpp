/*
 * Starts libcurl once per process and grows string lists without losing ownership.
 */
#include "facilities/curl_handles.h"

#include <mutex>
#include <stdexcept>

namespace kelvora::facilities::curl {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("libcurl could not start");
  });
}

bool append(SlistPtr& list, const char* line) {
  // A non-empty list keeps its head here, so reset() without the release would free it.
  curl_slist* grown = curl_slist_append(list.get(), line);
  if (grown == nullptr) return false;
  (void)list.release();
  list.reset(grown);
  return true;
}

}  // namespace kelvora::facilities::curl

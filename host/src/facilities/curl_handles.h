#pragma once

// Owning wrappers for libcurl handles: every CURL, CURLM, CURLSH, CURLU and curl_slist the
// facilities create lives in one of these.

#include <curl/curl.h>

#include <memory>

namespace kelvora::facilities::curl {

struct EasyCleanup {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiCleanup {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct ShareCleanup {
  void operator()(CURLSH* h) const { curl_share_cleanup(h); }
};
struct UrlCleanup {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlFree {
  void operator()(char* p) const { curl_free(p); }
};

using EasyPtr = std::unique_ptr<CURL, EasyCleanup>;
using MultiPtr = std::unique_ptr<CURLM, MultiCleanup>;
using SharePtr = std::unique_ptr<CURLSH, ShareCleanup>;
using UrlPtr = std::unique_ptr<CURLU, UrlCleanup>;
using SlistPtr = std::unique_ptr<curl_slist, SlistFree>;
using CurlString = std::unique_ptr<char, CurlFree>;

// Once per process, before the first handle; safe to call from any thread.
void global_init();

// Appends one line to a list, keeping ownership in `list`. Returns false when out of memory.
bool append(SlistPtr& list, const char* line);

}  // namespace kelvora::facilities::curl

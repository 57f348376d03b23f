// Fuzz target for the decoders and texts that take the page's input: strict Base64, the media
// size text, UTF-8 repair and the printer listing. The first byte picks the function (and, for
// Base64, whether the bytes are first mapped onto the Base64 characters so that near-valid text
// is common).
//
// `make test` runs it briefly (commands.fuzz: a fixed seed and number of runs). Longer, by hand:
//   mkdir -p /tmp/fuzz-corpus && build/tests/commands_fuzz -max_total_time=600 /tmp/fuzz-corpus
// (built with clang's libFuzzer, ASan and UBSan when clang is installed; otherwise a seeded
// random driver, fuzz_driver.cpp, runs the same checks: `commands_fuzz <runs> <seed>`).

#include <glib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "commands/base64.h"
#include "commands/label_print.h"
#include "commands/text.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
}

// An independent encoder (GLib's) as the oracle.
std::string encode(std::string_view bytes) {
  std::unique_ptr<gchar, decltype(&g_free)> text(
      g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()), &g_free);
  return text.get();
}

bool glib_valid_utf8(std::string_view s) {
  // GLib refuses NUL characters, which UTF-8 allows: check the pieces between them.
  std::size_t start = 0;
  while (start <= s.size()) {
    const std::size_t nul = std::min(s.find('\0', start), s.size());
    if (!g_utf8_validate(s.data() + start, static_cast<gssize>(nul - start), nullptr)) return false;
    start = nul + 1;
  }
  return true;
}

// One side of a media size, computed in double: NaN stays NaN, the fraction is cut, the result
// is kept within 0…4294967295.
double whole(double v) {
  if (std::isnan(v)) return v;
  return std::fmin(std::fmax(std::trunc(v), 0.0), 4294967295.0);
}

void strict_base64(std::string_view in) {
  // Strict decoding accepts exactly what an encoder writes, and inverts it.
  auto decoded = kelvora::commands::decode_base64(in);
  if (decoded.ok()) {
    check(encode(decoded.value()) == in, "accepted Base64 is what an encoder writes");
  } else {
    check(!decoded.error().empty(), "a refusal has a reason");
    check(kelvora::commands::is_valid_utf8(decoded.error()), "the reason is text");
  }
}

void media(std::string_view in) {
  if (in.size() < 8) return;
  float w = 0, h = 0;
  std::memcpy(&w, in.data(), 4);
  std::memcpy(&h, in.data() + 4, 4);
  const std::string text = kelvora::commands::media_size_text(w, h);
  check(text == kelvora::commands::media_size_text(h, w), "media size does not depend on the order");
  unsigned long long a = 0, b = 0;
  char tail[4] = {};
  check(std::sscanf(text.c_str(), "%llux%llu%3s", &a, &b, tail) == 3 && std::string(tail) == "mm",
        "media size has the form <a>x<b>mm");
  check(text == std::to_string(a) + "x" + std::to_string(b) + "mm", "media size numbers are plain decimals");
  check(a <= b, "media size puts the smaller side first");

  double lo = whole(w), hi = whole(h);
  if (std::isnan(lo)) lo = hi;
  if (std::isnan(hi)) hi = lo;
  if (std::isnan(lo)) lo = hi = 0;
  check(static_cast<double>(a) == std::fmin(lo, hi) && static_cast<double>(b) == std::fmax(lo, hi),
        "media size sides are the cut values");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t pick = data[0];
  const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);

  switch (pick % 5) {
    case 0:
      strict_base64(in);
      break;
    case 1: {
      static constexpr std::string_view kSymbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
      std::string mapped(in);
      for (auto& c : mapped) c = kSymbols[static_cast<unsigned char>(c) % kSymbols.size()];
      strict_base64(mapped);
      break;
    }
    case 2: {
      auto decoded = kelvora::commands::decode_base64(encode(in));
      check(decoded.ok() && decoded.value() == in, "encoded bytes decode back");
      // With the data-URL prefix the same.
      auto prefixed = kelvora::commands::decode_base64(
          kelvora::commands::without_png_data_prefix("data:image/png;base64," + encode(in)));
      check(prefixed.ok() && prefixed.value() == in, "the prefix is removed");
      break;
    }
    case 3:
      media(in);
      break;
    case 4: {
      const std::string repaired = kelvora::commands::utf8_lossy(in);
      check(glib_valid_utf8(repaired), "repaired text is UTF-8");
      check(kelvora::commands::is_valid_utf8(in) == glib_valid_utf8(in), "UTF-8 check agrees with GLib");
      if (glib_valid_utf8(in)) check(repaired == in, "valid text is kept");
      for (const auto& name : kelvora::commands::printer_names_from_listing(repaired)) {
        check(!name.empty(), "no empty printer name");
        check(name.find('\n') == std::string::npos, "a printer name is one line");
        check(!g_ascii_isspace(name.front()) && !g_ascii_isspace(name.back()), "printer names are trimmed");
        check(glib_valid_utf8(name), "printer names are text");
      }
      break;
    }
  }
  return 0;
}

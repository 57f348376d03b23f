/*
 * Makes outside bytes usable as UTF-8 text and splits printer listings into names. valid_sequence
 * is the one strict check, shared by utf8_lossy and is_valid_utf8. The trimming helpers do no
 * checking of their own, so a listing has to be valid UTF-8 before it gets to
 * printer_names_from_listing.
 */
#include "commands/text.h"


namespace kelvora::commands {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at `i`, or 0 when it is invalid; `*resume` is then the
// index just past its maximal valid beginning (where decoding resumes).
std::size_t valid_sequence(std::string_view s, std::size_t i, std::size_t* resume) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  std::size_t need = 0;
  // These bounds apply to the second byte only; later bytes may be anything from 80 to BF. The
  // narrowed ranges after E0 and F0 refuse overlong forms, such as E0 80 80 for zero.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b == 0xE0) {
    need = 2, lo = 0xA0;
  } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
    need = 2;
  } else if (b == 0xED) {
    need = 2, hi = 0x9F;  // no surrogates
  } else if (b == 0xF0) {
    need = 3, lo = 0x90;
  } else if (b >= 0xF1 && b <= 0xF3) {
    need = 3;
  } else if (b == 0xF4) {
    need = 3, hi = 0x8F;  // nothing above U+10FFFF
  } else {
    *resume = i + 1;
    return 0;
  }
  std::size_t j = i + 1;
  for (std::size_t k = 0; k < need; ++k, ++j) {
    const unsigned char min = k == 0 ? lo : 0x80, max = k == 0 ? hi : 0xBF;
    // The byte that breaks the sequence is not consumed: E2 82 41 resumes at 41, so utf8_lossy
    // writes one replacement and then "A".
    if (j >= s.size() || static_cast<unsigned char>(s[j]) < min || static_cast<unsigned char>(s[j]) > max) {
      *resume = j;
      return 0;
    }
  }
  return need + 1;
}

// Unicode White_Space.
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Needs a valid sequence of `len` bytes. The mask keeps the lead byte's payload: E2 80 89 starts
// with 2, becomes 0x80, then 0x2009, a thin space.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (len == 1) return b0;
  char32_t c = b0 & (0xFF >> (len + 1));
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

std::size_t length_at(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const std::size_t len = length_at(static_cast<unsigned char>(s[begin]));
    if (!is_space(decode_at(s, begin, len))) break;
    begin += len;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // Steps back over continuation bytes (10xxxxxx) to the lead byte, so a multi-byte space is
    // judged and removed whole.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    if (!is_space(decode_at(s, start, end - start))) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t resume = 0;
    const std::size_t len = valid_sequence(bytes, i, &resume);
    if (len == 0) {
      out += kReplacement;
      // On failure `resume` is at least i + 1, so the loop always moves forward.
      i = resume;
    } else {
      out.append(bytes, i, len);
      i += len;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t resume = 0;
    const std::size_t len = valid_sequence(bytes, i, &resume);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::vector<std::string> printer_names_from_listing(std::string_view listing) {
  std::vector<std::string> names;
  while (!listing.empty()) {
    const std::size_t lf = listing.find('\n');
    std::string_view line = listing.substr(0, lf);
    // A line feed at the very end leaves an empty rest, which ends the loop.
    listing = lf == std::string_view::npos ? std::string_view{} : listing.substr(lf + 1);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    if (!line.empty()) names.emplace_back(line);
  }
  return names;
}

}  // namespace kelvora::commands

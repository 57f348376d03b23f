/*
 * Normalises text for comparison, reads scan codes, compares secrets and builds ids and
 * timestamps. Folding decodes UTF-8 into code points, drops accents and case there, and encodes
 * the result again. A scanned label is cleaned, trimmed and lower-cased before it meets the label
 * pattern, so the pattern has to cover one spelling. The functions take views and return new
 * values; the random engine behind the ids is kept per thread, so calls need no lock and no set
 * order.
 */
#include "text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <random>
#include <regex>
#include <vector>

namespace demo {
namespace {

// Decodes UTF-8; malformed bytes come back as U+FFFD one byte at a time.
std::vector<char32_t> decode(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or
        // an invalid lead. For "é" (C3 A9) the length is 2, the lead gives 3, and 3 << 6 | 0x29 is
        // 0xE9.
        int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Steps over the lead byte alone, so the byte that broke the sequence is read afresh:
            // C3 41 gives U+FFFD and then "A".
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

// Appends cp as one to four bytes. U+0142 takes the second branch: 0xC0 | 5 and 0x80 | 2 give C5
// 82.
void encode(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Base letter of each precomposed Latin letter from U+00C0 to U+017F whose canonical
// decomposition is a letter plus combining marks; '.' where there is none.
constexpr std::string_view kLatinBase =
    // U+00C0..U+00FF
    "aaaaaa.ceeeeiiii.nooooo..uuuuy.."
    "aaaaaa.ceeeeiiii.nooooo..uuuuy.y"
    // U+0100..U+017F
    "aaaaaaccccccccdd..eeeeeeeeeegggg"
    "gggghh..iiiiiiiii...jjkk.llllll."
    "...nnnnnn...oooooo..rrrrrrssssss"
    "sstttt..uuuuuuuuuuuuwwyyyzzzzzz.";

// Lower-case partner of precomposed letters that have no decomposition.
char32_t lower_special(char32_t cp) {
    // Reached from fold() for code points without a base letter in kLatinBase; a code point not
    // listed here, such as a dash or a CJK character, passes through unchanged.
    switch (cp) {
        case 0xC6: return 0xE6;    // Æ
        case 0xD0: return 0xF0;    // Ð
        case 0xD8: return 0xF8;    // Ø
        case 0xDE: return 0xFE;    // Þ
        case 0x110: return 0x111;  // Đ
        case 0x126: return 0x127;  // Ħ
        case 0x132: return 0x133;  // Ĳ
        case 0x13F: return 0x140;  // Ŀ
        case 0x141: return 0x142;  // Ł
        case 0x14A: return 0x14B;  // Ŋ
        case 0x152: return 0x153;  // Œ
        case 0x166: return 0x167;  // Ŧ
        default: return cp;
    }
}

bool is_space(char32_t cp) {
    return cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

}  // namespace

std::string fold(std::string_view text) {
    // A blank is written just before the next visible character, so leading and trailing white
    // space leave no trace: "  Zoé   X " becomes "zoe x".
    std::string out;
    out.reserve(text.size());
    bool pending_space = false;
    for (char32_t cp : decode(text)) {
        if (cp >= 0x300 && cp <= 0x36F) continue;  // combining marks
        if (is_space(cp)) {
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) {
            out += ' ';
            pending_space = false;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp);
        } else if (cp >= 0xC0 && cp <= 0x17F && kLatinBase[cp - 0xC0] != '.') {
            out += kLatinBase[cp - 0xC0];
        } else {
            encode(lower_special(cp), out);
        }
    }
    return out;
}

std::string trim(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    return std::string(text.substr(b, e - b));
}

// Works on bytes. The bytes of multi-byte UTF-8 characters are all 0x80 or above, so they stay as
// they are; accented capitals are not lowered.
std::string to_lower_ascii(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && to_lower_ascii(a) == to_lower_ascii(b);
}

std::string digits_only(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

// Control characters are removed wherever they stand, not just at the ends. Trimming comes last so
// that blanks behind a byte-order mark or a carriage return are reached too.
std::string clean_code(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        auto c = static_cast<unsigned char>(raw[i]);
        if (c < 0x20 || c == 0x7F) continue;
        // U+FEFF is EF BB BF in UTF-8.
        if (c == 0xEF && i + 2 < raw.size() && static_cast<unsigned char>(raw[i + 1]) == 0xBB &&
            static_cast<unsigned char>(raw[i + 2]) == 0xBF) {
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
    }
    return trim(out);
}

std::optional<LabelCode> parse_label_code(std::string_view raw) {
    // Each separator is matched on its own, so the three kinds may be mixed in one code. The last
    // group checks length and alphabet, not where the dashes stand.
    static const std::regex pattern("^qxv[:;|]1[:;|]([a-z])[:;|]([0-9a-f-]{36})$");
    std::string lowered = to_lower_ascii(clean_code(raw));
    std::smatch m;
    if (!std::regex_match(lowered, m, pattern)) return std::nullopt;
    return LabelCode{m[1].str()[0], m[2].str()};
}

bool constant_time_equals(std::string_view presented, std::string_view expected) {
    // A length difference sets a bit that the loop cannot clear, and missing bytes count as 0. The
    // loop does not stop at the first mismatch, so its run time does not tell where the strings
    // differ.
    unsigned diff = presented.size() == expected.size() ? 0u : 1u;
    for (size_t i = 0; i < expected.size(); ++i) {
        unsigned char p = i < presented.size() ? static_cast<unsigned char>(presented[i]) : 0;
        diff |= static_cast<unsigned>(p ^ static_cast<unsigned char>(expected[i]));
    }
    return diff == 0;
}

std::string new_uuid() {
    thread_local std::mt19937_64 rng{std::random_device{}()};
    std::array<unsigned char, 16> b{};
    for (size_t i = 0; i < b.size(); i += 8) {
        uint64_t v = rng();
        for (size_t k = 0; k < 8; ++k) b[i + k] = static_cast<unsigned char>(v >> (8 * k));
    }
    // Sets the version (4) and variant bits of a random UUID: 0xAB becomes 0x4B in byte 6, and
    // 0xFF becomes 0xBF in byte 8.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < b.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 0x0F];
    }
    return out;
}

std::string iso_utc(Clock::time_point t) {
    std::time_t tt = Clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string iso_utc_millis(Clock::time_point t) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    std::string s = iso_utc(t);
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%03dZ", static_cast<int>(ms));
    // Replaces the closing "Z" by the fraction: 7 ms turns "...:00Z" into "...:00.007Z".
    return s.substr(0, s.size() - 1) + buf;
}

}  // namespace demo

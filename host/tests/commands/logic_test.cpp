// Platform-neutral pieces of the native commands: decoding, texts and argument lists.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "commands/base64.h"
#include "commands/label_print.h"
#include "commands/provisioning.h"
#include "commands/text.h"

namespace {

using namespace kelvora::commands;

// The rows cover each padding length: one byte takes two symbols and "==", two bytes take three
// and "=", three bytes take four. "+/+/" holds the last two symbols of the alphabet, values 62 and
// 63, whose 24 bits regroup as fb ff bf.
TEST(Base64, DecodesWhatAStandardEncoderWrites) {
  struct Case {
    std::string text;
    // The bytes are a std::string so that they can hold NUL. The last row passes its length, 4,
    // because a plain literal starting with \0 would come out empty.
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYmFy", "foobar"},
      {"+/+/", "\xfb\xff\xbf"},
      {"AAECAw==", std::string("\0\1\2\3", 4)},
  };
  for (const auto& c : cases) {
    auto r = decode_base64(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
    EXPECT_EQ(r.value(), c.bytes) << c.text;
  }
}

// The reason is compared word for word: the symbol is the byte's decimal value and the offset
// counts from 0. A byte above 127 is reported unsigned, so \xc3 is 195.
TEST(Base64, RefusesEverythingElseWithTheReason) {
  struct Case {
    std::string text;
    std::string reason;
  };
  // A foreign symbol is named even when the length is wrong too: "Zm9v\n" has five characters but
  // reports symbol 10. In "Zh==", h is 33, binary 100001; its upper two bits finish the byte and
  // the lower four, 0001, should be zero, as they are in "Zg==".
  const std::vector<Case> cases = {
      // The upper-case data-URL prefix is not removed: decoding stops at its colon.
      {"DATA:image/png;base64,Zm9v", "Invalid symbol 58, offset 4."},
      {"Zg", "Invalid input length."},  // padding left out
      {"Zm9vYg=", "Invalid input length."},
      {"Zm9v\n", "Invalid symbol 10, offset 4."},
      {" Zm9v", "Invalid symbol 32, offset 0."},
      {"Zm 9v", "Invalid symbol 32, offset 2."},
      {"Zm9v-_==", "Invalid symbol 45, offset 4."},  // URL-safe alphabet
      {"Zg==Zg==", "Invalid symbol 61, offset 2."},  // padding in the middle
      {"Zg=a", "Invalid symbol 61, offset 2."},
      {"Z===", "Invalid padding."},
      {"====", "Invalid padding."},
      {"Zh==", "Invalid last symbol 104, offset 1."},  // bits an encoder leaves at zero
      {"Zm9=", "Invalid last symbol 57, offset 2."},
      {"Zm9v\xc3\xa9", "Invalid symbol 195, offset 4."},
  };
  for (const auto& c : cases) {
    auto r = decode_base64(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.reason) << c.text;
  }
}

TEST(LabelPrint, PngDataPrefixIsRemovedOnlyWhenItMatchesExactly) {
  EXPECT_EQ(without_png_data_prefix("data:image/png;base64,Zm9v"), "Zm9v");
  EXPECT_EQ(without_png_data_prefix("Zm9v"), "Zm9v");
  EXPECT_EQ(without_png_data_prefix("DATA:image/png;base64,Zm9v"), "DATA:image/png;base64,Zm9v");
  EXPECT_EQ(without_png_data_prefix("data:image/jpeg;base64,Zm9v"), "data:image/jpeg;base64,Zm9v");
  EXPECT_EQ(without_png_data_prefix("data:image/png;base64,"), "");
}

// The smaller side comes first, fractions are cut off and each side is held within 0 to
// 4294967295. A NaN side takes the other side's value, and two NaNs give 0x0.
TEST(LabelPrint, MediaSizeText) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Tested apart from the quiet NaN because the standard minimum and maximum functions may treat
  // the two differently.
  const float snan = std::numeric_limits<float>::signaling_NaN();
  struct Case {
    float width, height;
    const char* text;
  };
  const std::vector<Case> cases = {
      {90, 29, "29x90mm"},
      {29, 90, "29x90mm"},
      {62.9f, 100, "62x100mm"},
      {0.99f, 1.01f, "0x1mm"},
      {nan, 90, "90x90mm"},
      {90, nan, "90x90mm"},
      {nan, nan, "0x0mm"},
      {6.8e35f, -snan, "4294967295x4294967295mm"},  // a signalling NaN is ignored too
      {snan, 29, "29x29mm"},
      {-5, 29, "0x29mm"},
      {-0.5f, -3, "0x0mm"},
      {5e9f, 29, "29x4294967295mm"},
      {inf, 1, "1x4294967295mm"},
      {-inf, inf, "0x4294967295mm"},
      {4294967040.0f, 1, "1x4294967040mm"},  // the largest float below 2^32 is still exact
  };
  for (const auto& c : cases) {
    EXPECT_EQ(media_size_text(c.width, c.height), c.text) << c.width << " × " << c.height;
  }
}

// The label goes into the body unescaped, so its own "</body>" stays beside the page's. The
// afterprint listener must be registered before print() is called, or the window could miss the
// event and stay open. No line feed follows the last line.
TEST(LabelPrint, PageTextIsFiveLines) {
  EXPECT_EQ(label_page_text("<div>A</div></body>é"),
            "<!DOCTYPE html>\n"
            "<html><head><meta charset=\"utf-8\"><title>Kelvora Label</title></head>\n"
            "<body><div>A</div></body>é</body>\n"
            "<script>window.addEventListener('afterprint',function(){window.close()});window.print();</script>\n"
            "</html>");
}

TEST(LabelPrint, ImageNameCarriesMillisecondsSince1970) {
  using namespace std::chrono;
  EXPECT_EQ(label_image_name(system_clock::time_point(milliseconds(1700000000123))), "label_1700000000123.png");
  // A clock set before 1970 gives 0, so the name never carries a minus sign.
  EXPECT_EQ(label_image_name(system_clock::time_point(milliseconds(-5000))), "label_0.png");
}

// Each element reaches the tool as one argument, so the space in "QL 800" needs no quoting. The
// "--" ends the options, which keeps a path starting with a dash from being read as one.
TEST(LabelPrint, PrintToolArgumentsInOrder) {
  const std::vector<std::string> expected = {"-d", "QL 800", "-n", "3", "-o", "media=29x90mm", "-o", "fit-to-page",
                                             "-o", "page-top=0", "-o", "page-bottom=0", "-o", "page-left=0",
                                             "-o", "page-right=0", "--", "/tmp/kelvora-labels/label_1.png"};
  EXPECT_EQ(print_tool_arguments("QL 800", 3, "29x90mm", "/tmp/kelvora-labels/label_1.png"), expected);
  // Passed on as they are: the tool decides what an empty name or no copies mean.
  auto args = print_tool_arguments("", 0, "0x0mm", "/f");
  // Index 1 is the value after "-d" and index 3 the value after "-n".
  EXPECT_EQ(args[1], "");
  EXPECT_EQ(args[3], "0");
}

TEST(Text, Utf8LossyReplacesEachBrokenSequence) {
  struct Case {
    std::string in, out;
  };
  // U+FFFD, the replacement character, in UTF-8.
  const std::string r = "\xEF\xBF\xBD";
  // A sequence that begins correctly and is cut short becomes one replacement, while bytes that
  // can't start or continue one are replaced singly: a0 may not follow ed, so ed, a0 and 80 give
  // three. Literals such as "a\xff" "b" are split because the hex escape would otherwise take in
  // the b.
  const std::vector<Case> cases = {
      {"plain é € 😀", "plain é € 😀"},
      {"a\xff" "b", "a" + r + "b"},
      {"a\xe2\x82", "a" + r},           // cut short: one replacement
      {"\xf0\x9f\x98" "x", r + "x"},
      {"\xc0\xaf", r + r},              // over-long form
      {"\xed\xa0\x80", r + r + r},      // surrogate
      {"\xf4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.out);
    // Text is valid exactly when the lossy conversion leaves it unchanged, so one table checks
    // both functions.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
  }
}

TEST(Text, PrinterListing) {
  struct Case {
    std::string listing;
    std::vector<std::string> names;
  };
  // Only a line feed ends a line. The carriage return of "\r\n" goes when the name is trimmed,
  // whereas one inside a name stays. Lines that are blank after trimming give no name.
  const std::vector<Case> cases = {
      {"QL-800\r\nOffice\r\n\r\n", {"QL-800", "Office"}},
      {"  QL-800 \t\nOffice", {"QL-800", "Office"}},  // last line without a line feed
      {"\xc2\xa0Salle\xe3\x80\x80\n", {"Salle"}},       // Unicode spaces
      {"a\rb\n", {"a\rb"}},
      {"", {}},
      {"\n \r\n\t\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(printer_names_from_listing(c.listing), c.names);
}

TEST(Provisioning, PlacesInOrder) {
  using P = std::filesystem::path;
  EXPECT_EQ(provisioning_places(P("/opt/kiosk"), P("/home/u/.local/share/app")),
            (std::vector<P>{"/opt/kiosk/provisioning.json", "/home/u/.local/share/app/provisioning.json"}));
  EXPECT_EQ(provisioning_places(std::nullopt, P("/data")), (std::vector<P>{"/data/provisioning.json"}));
  // An empty path counts as no folder. Joined with the file name it would give a relative path,
  // looked up in whatever the current folder is.
  EXPECT_EQ(provisioning_places(P(), P("/data")), (std::vector<P>{"/data/provisioning.json"}));
  EXPECT_TRUE(provisioning_places(std::nullopt, std::nullopt).empty());
}

}  // namespace

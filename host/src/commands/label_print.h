#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora::commands {

// Label files live in this folder under the user's temporary folder.
inline constexpr std::string_view kLabelFolderName = "kelvora-labels";
// The page handed to the default application; every HTML print rewrites it.
inline constexpr std::string_view kLabelPageName = "label.html";
// The print tool of direct printing, used as written.
inline constexpr std::string_view kPrintTool = "/usr/bin/lp";
// What a canvas data URL puts in front of the PNG's Base64 text.
inline constexpr std::string_view kPngDataPrefix = "data:image/png;base64,";

// The self-printing page around a label's HTML: five lines joined by line feeds, none after
// the last. `html` goes in unchanged.
std::string label_page_text(std::string_view html);

// "label_<milliseconds since 1970>.png"; 0 when the clock reads earlier.
std::string label_image_name(std::chrono::system_clock::time_point now);

// `base64` without the data-URL prefix when it starts with exactly that prefix.
std::string_view without_png_data_prefix(std::string_view base64);

// "<a>x<b>mm": a the smaller, b the larger of the two sizes, fractions cut off. A NaN side is
// ignored when the other is a number; negatives and NaN on both sides give 0; sizes beyond
// 4294967295 give 4294967295.
std::string media_size_text(float width_mm, float height_mm);

// The print tool's arguments (without the program itself), in order, the file after "--".
std::vector<std::string> print_tool_arguments(const std::string& printer_name, std::uint32_t copies,
                                              const std::string& media_size, const std::string& file);

}  // namespace kelvora::commands

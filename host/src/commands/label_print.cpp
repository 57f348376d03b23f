/*
 * Prepares the texts that label printing needs: the HTML page, the image file name, the bare
 * Base64 text and the print tool's arguments. Nothing here touches a file or starts a process. The
 * result of media_size_text has the form that print_tool_arguments puts behind "media=".
 */
#include "commands/label_print.h"

#include <cmath>
#include <limits>

namespace kelvora::commands {
namespace {

// Converting NaN or an out-of-range float to an integer is undefined, so those are settled before
// the cast; 57.9 gives 57.
std::uint32_t whole_mm(float v) {
  if (std::isnan(v) || v <= 0.0f) return 0;
  // 4294967296 is the first float above the range (4294967295 itself is not a float).
  if (v >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

}  // namespace

std::string label_page_text(std::string_view html) {
  std::string page;
  page.reserve(html.size() + 256);
  page += "<!DOCTYPE html>\n";
  page += "<html><head><meta charset=\"utf-8\"><title>Kelvora Label</title></head>\n";
  page += "<body>";
  page += html;
  page += "</body>\n";
  // The listener is added before print() is called, so the closing event cannot be missed.
  page += "<script>window.addEventListener('afterprint',function(){window.close()});window.print();</script>\n";
  page += "</html>";
  return page;
}

std::string label_image_name(std::chrono::system_clock::time_point now) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return "label_" + std::to_string(ms < 0 ? 0 : ms) + ".png";
}

std::string_view without_png_data_prefix(std::string_view base64) {
  if (base64.starts_with(kPngDataPrefix)) base64.remove_prefix(kPngDataPrefix.size());
  return base64;
}

std::string media_size_text(float width_mm, float height_mm) {
  // A side that is not a number takes the other's value (fmin/fmax are not used: they answer
  // NaN for a signalling NaN).
  if (std::isnan(width_mm)) width_mm = height_mm;
  // Now both sides are numbers or both are NaN: NaN and 40 give "40x40mm", while 100 and 57.5 give
  // "57x100mm".
  if (std::isnan(height_mm)) height_mm = width_mm;
  const std::uint32_t a = whole_mm(width_mm < height_mm ? width_mm : height_mm);
  const std::uint32_t b = whole_mm(width_mm < height_mm ? height_mm : width_mm);
  return std::to_string(a) + "x" + std::to_string(b) + "mm";
}

std::vector<std::string> print_tool_arguments(const std::string& printer_name, std::uint32_t copies,
                                              const std::string& media_size, const std::string& file) {
  // Each value is its own argument, so spaces in a printer name need no quoting here.
  return {"-d", printer_name,     "-n", std::to_string(copies), "-o", "media=" + media_size,
          "-o", "fit-to-page",    "-o", "page-top=0",           "-o", "page-bottom=0",
          "-o", "page-left=0",    "-o", "page-right=0",         "--", file};
}

}  // namespace kelvora::commands

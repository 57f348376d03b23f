#include "bridge/commands.h"

namespace kelvora::bridge {
namespace {

Answer optional_text(const Result<std::optional<std::string>>& r) {
  if (!r.ok()) return Answer::failure(r.error());
  return r.value() ? Answer::success(Json(*r.value())) : Answer::success(nullptr);
}

}  // namespace

void register_commands(Dispatcher& d, NativeCommands& c) {
  d.add("list_printers", [&c](const Args&) { return to_answer(c.list_printers()); });
  d.add("print_label_html", [&c](const Args& a) {
    auto html = a.text("html");
    return to_answer(c.print_label_html(html));
  });
  d.add("print_label_silent", [&c](const Args& a) {
    PrintLabelSilentArgs p;
    p.label_png_base64 = a.text("labelPngBase64");
    p.width_mm = a.f32("widthMm");
    p.height_mm = a.f32("heightMm");
    p.printer_name = a.text("printerName");
    p.copies = a.u32("copies");
    return to_answer(c.print_label_silent(p));
  });
  d.add("secret_set", [&c](const Args& a) {
    auto key = a.text("key");
    auto value = a.text("value");
    return to_answer(c.secret_set(key, value));
  });
  d.add("secret_get", [&c](const Args& a) { return optional_text(c.secret_get(a.text("key"))); });
  d.add("secret_delete", [&c](const Args& a) { return to_answer(c.secret_delete(a.text("key"))); });
  d.add("provisioning_read", [&c](const Args&) { return optional_text(c.provisioning_read()); });
  d.add("provisioning_consume", [&c](const Args&) { return to_answer(c.provisioning_consume()); });
}

}  // namespace kelvora::bridge

/*
 * Registers the native commands by name, each as a decoding step that reads the arguments and
 * returns a body that calls NativeCommands. Without a runner the handler does both in turn; with
 * one, it only decodes and passes the guarded body and the Reply on. The bodies refer to the
 * NativeCommands object, which must therefore outlive the registered handlers and the bodies still
 * to run.
 */
#include "bridge/commands.h"

#include <exception>
#include <utility>

namespace kelvora::bridge {
namespace {

Answer optional_text(const Result<std::optional<std::string>>& r) {
  if (!r.ok()) return Answer::failure(r.error());
  // No entry answers null, so the page can tell it from a stored empty string.
  return r.value() ? Answer::success(Json(*r.value())) : Answer::success(nullptr);
}

// Failures of a body become its answer, as the dispatcher does for the bodies it runs itself.
Answer guarded(std::string_view name, const std::function<Answer()>& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    return Answer::failure(e.what());
  } catch (...) {
    return Answer::failure("internal error in " + std::string(name));
  }
}

// A command's decoding step: reads the arguments and returns the body that uses them.
using Decode = std::function<std::function<Answer()>(const Args&)>;

}  // namespace

// These names must match the ones registered below; a command renamed only there is no longer
// recognised here.
bool is_printing_command(std::string_view name) {
  return name == "list_printers" || name == "print_label_html" || name == "print_label_silent";
}

void register_commands(Dispatcher& d, NativeCommands& c, CommandRunner run) {
  auto add = [&d, &run](std::string name, Decode decode) {
    if (!run) {
      d.add(std::move(name), [decode = std::move(decode)](const Args& a) { return decode(a)(); });
      return;
    }
    d.add_async(name, [name, decode = std::move(decode), run](const Args& a, Reply reply) {
      // Decoding happens before the runner is involved: Args only borrows the request's object, so
      // the body must own copies of what it needs. A bad argument throws here, before reply is
      // moved away.
      auto body = decode(a);
      run(name, [name, body = std::move(body)] { return guarded(name, body); }, std::move(reply));
    });
  };

  add("list_printers", [&c](const Args&) { return [&c] { return to_answer(c.list_printers()); }; });
  add("print_label_html", [&c](const Args& a) {
    return [&c, html = a.text("html")] { return to_answer(c.print_label_html(html)); };
  });
  add("print_label_silent", [&c](const Args& a) {
    // The members are read in this order, so the first bad one decides the error text. Copies of
    // -1, for example, fail here and no body is created.
    PrintLabelSilentArgs p;
    p.label_png_base64 = a.text("labelPngBase64");
    p.width_mm = a.f32("widthMm");
    p.height_mm = a.f32("heightMm");
    p.printer_name = a.text("printerName");
    p.copies = a.u32("copies");
    return [&c, p = std::move(p)] { return to_answer(c.print_label_silent(p)); };
  });
  add("secret_set", [&c](const Args& a) {
    // With both members missing, the error names key, since it is read first.
    auto key = a.text("key");
    auto value = a.text("value");
    return [&c, key = std::move(key), value = std::move(value)] { return to_answer(c.secret_set(key, value)); };
  });
  add("secret_get", [&c](const Args& a) {
    return [&c, key = a.text("key")] { return optional_text(c.secret_get(key)); };
  });
  add("secret_delete", [&c](const Args& a) {
    return [&c, key = a.text("key")] { return to_answer(c.secret_delete(key)); };
  });
  add("provisioning_read", [&c](const Args&) { return [&c] { return optional_text(c.provisioning_read()); }; });
  add("provisioning_consume", [&c](const Args&) { return [&c] { return to_answer(c.provisioning_consume()); }; });
}

}  // namespace kelvora::bridge

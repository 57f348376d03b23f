#include <gtk/gtk.h>

#include <memory>

#include "bridge/commands.h"
#include "bridge/dispatcher.h"
#include "core/assets.h"
#include "core/crash_recorder.h"
#include "core/serial_worker.h"
#include "facilities_linux.h"
#include "label_print_view.h"
#include "main_thread.h"
#include "main_window.h"
#include "native_commands_linux.h"
#include "opener_linux.h"
#include "platform/platform.h"
#include "reply_on_main.h"

namespace kelvora::platform {

int run_kiosk(int& argc, char**& argv, const StartOptions& options) {
  // GTK's own OpenGL stays off (unless the user's environment says otherwise): the web view draws
  // without it (see the view's settings), and only probing for it loaded the software renderer
  // into this process before the window could open, about 100-200 ms of every start. The web
  // view's processes inherit it and are spared the same probing.
  g_setenv("GDK_GL", "disable", FALSE);
  // JavaScriptCore's top compiler tier (FTL) stays off in the web process, which inherits this,
  // unless the user's environment says otherwise: at a counter's steady work its compiler threads
  // kept a little memory with every checkout for as long as the kiosk ran; without it the page's
  // memory levels off. The tiers below it still compile the page's hot code.
  g_setenv("JSC_useFTLJIT", "false", FALSE);
  if (!gtk_init_check(&argc, &argv)) crash::fatal("cannot open the display for the main window");

  // Label pages print in the kiosk's own view, made with the window; the printing command hands
  // them over to the main thread. Declared first: the last thing to go.
  std::unique_ptr<LabelPrintView> label_printer;
  LinuxCommandOptions command_options;
  command_options.print_page = [&label_printer](const std::filesystem::path& page) -> Result<Unit> {
    post_to_main([&label_printer, page] {
      if (label_printer) label_printer->print(page);
    });
    return ok();
  };

  // Declared before the dispatcher, whose handlers use it, so that it outlives them; the window
  // comes after, as it sends the page's requests to the dispatcher.
  LinuxNativeCommands commands(options.folders, command_options);
  // The native commands wait on services outside the program (the printing system, the
  // credential vault, the default application), so their bodies run on background threads and
  // the window stays live meanwhile. Printing has a thread of its own: a printer server that
  // does not answer holds up printing alone, never the token read at start. Each thread keeps
  // its commands in the order the page sent them. Declared after the commands they use and
  // before the dispatcher that posts to them.
  SerialWorker printing;
  SerialWorker vault_and_files;
  auto run_command = [&](std::string_view name, std::function<bridge::Answer()> body, bridge::Reply reply) {
    SerialWorker& lane = bridge::is_printing_command(name) ? printing : vault_and_files;
    lane.post([body = std::move(body), reply = std::make_shared<MainThreadReply>(std::move(reply))] {
      (*reply)(body());
    });
  };
  bridge::Dispatcher dispatcher;

  // Registered in this order: the eight commands, then the opener, HTTP, SQL and the window's
  // operations, which need the window (the opener asks it whether the counter is locked) and so
  // follow its creation. Nothing reaches the dispatcher before show() loads the page.
  bridge::register_commands(dispatcher, commands, run_command);
  MainWindow window(options.folders, dispatcher, AssetStore(embedded_ui_assets()), options.automation);
  register_opener(dispatcher, [&window] { return window.locked(); });
  register_facilities(dispatcher, window.window(), options.folders);
  label_printer = std::make_unique<LabelPrintView>(window.window(), [&window] { return window.locked(); });
  window.show();
  gtk_main();
  return window.exit_code();
}

}  // namespace kelvora::platform

/*
 * Binds named bridge requests to the HTTP client, the SQL engine and the main window's operations.
 * A handler first unpacks its arguments, where a bad one ends the call by exception, and then
 * either returns an Answer or passes its Reply on to be settled later. For HTTP and SQL,
 * answer_on_main joins the two sides: it turns the typed Result into an Answer and gives that to a
 * MainThreadReply. The handlers that need the facilities share one instance through the pointer
 * they capture.
 */
#include "facilities_linux.h"

#include <memory>
#include <string>
#include <utility>

#include "core/app_identity.h"
#include "facilities/http_client.h"
#include "facilities/sql_engine.h"
#include "reply_on_main.h"
#include "window_ops_linux.h"

namespace kelvora::platform {
namespace {

using bridge::Answer;
using bridge::ArgError;
using bridge::Args;
using bridge::Json;
using bridge::Reply;

// Everything the facilities own. It lives as long as the dispatcher's handlers (which share
// it) and is released on the main thread, where its destructor ends running requests, finishes
// queued statements and joins every background thread.
struct Facilities {
  Facilities(GtkWindow* window, const KnownFolders& folders)
      : sql(folders.app_data),
        http(facilities::HttpOptions{
            .allow_list = std::vector<std::string_view>(kHttpAllowList.begin(), kHttpAllowList.end()),
            .cookie_file = folders.app_data / ".cookies",
            .user_agent = "KelvoraKiosk/" + std::string(kVersion),
        }),
        window_ops(window) {}

  // Destruction runs in reverse of this order: window_ops goes first, then http, then sql.
  facilities::SqlEngine sql;
  facilities::HttpClient http;
  WindowOps window_ops;
};

// `headers`: an object of texts; absent or null means none.
std::vector<std::pair<std::string, std::string>> header_args(const Args& args) {
  std::vector<std::pair<std::string, std::string>> out;
  const Json& object = args.object();
  auto it = object.find("headers");
  if (it == object.end() || it->is_null()) return out;
  if (!it->is_object()) args.invalid("headers", "invalid type: " + bridge::describe(*it) + ", expected a map");
  for (const auto& [name, value] : it->items()) {
    // Values are not converted: {"X-Count": 5} is refused, {"X-Count": "5"} is taken. The get
    // below relies on invalid() not returning.
    if (!value.is_string()) {
      args.invalid("headers", "invalid type: " + bridge::describe(value) + " for header " + name + ", expected a string");
    }
    out.emplace_back(name, value.get<std::string>());
  }
  return out;
}

// `values`: the statement's parameter values; absent or null means none.
std::vector<facilities::SqlValue> value_args(const Args& args) {
  const Json& object = args.object();
  auto it = object.find("values");
  // Just a missing key is settled here; an explicit null goes through sql_values_from_json like
  // other values.
  if (it == object.end()) return {};
  auto values = facilities::sql_values_from_json(*it);
  if (!values.ok()) args.invalid("values", values.error());
  return std::move(values.value());
}

// Reads the optional `label` and refuses every window but the main one.
void require_main_window(const Args& args) {
  // A request without a label passes as meant for the main window. Callers run this before they
  // touch window_ops, so a refused label changes nothing.
  auto label = args.opt_text("label");
  if (label && *label != kMainWindow.label) throw ArgError("window " + *label + " not found");
}

// Builds the completion callback for a facility. T has to be named by the caller, as nothing in
// the parameters reveals it. The shared pointer keeps the callback copyable whether or not the
// reply is. to_json runs for a success only, on the thread that calls the callback, so a converter
// should work from its argument alone.
template <class T, class ToJson>
auto answer_on_main(Reply reply, ToJson to_json) {
  auto target = std::make_shared<MainThreadReply>(std::move(reply));
  return [target, to_json](Result<T> result) {
    (*target)(result.ok() ? Answer::success(to_json(result.value())) : Answer::failure(result.error()));
  };
}

Json response_json(const facilities::HttpResponse& r) {
  return Json{{"status", r.status}, {"statusText", r.status_text}, {"headers", r.headers}, {"body", r.body}};
}

}  // namespace

void register_facilities(bridge::Dispatcher& dispatcher, GtkWindow* window, const KnownFolders& folders) {
  // This local pointer ends with the function; the copies captured below are what keep the
  // facilities alive.
  auto f = std::make_shared<Facilities>(window, folders);

  // --- HTTP client -------------------------------------------------------------------------
  dispatcher.add_async("http.fetch", [f](const Args& args, Reply reply) {
    // The arguments are all read before fetch is called, so one that throws leaves no request
    // started.
    std::string id = args.text("requestId");
    facilities::HttpRequest request;
    request.method = args.text("method");
    request.url = args.text("url");
    request.headers = header_args(args);
    // A request may come without a body, hence opt_text here where the other texts use text().
    request.body = args.opt_text("body");
    f->http.fetch(std::move(id), std::move(request),
                  answer_on_main<facilities::HttpResponse>(std::move(reply), response_json));
  });
  // Takes the requestId that was given to http.fetch. The answer is a plain success and does not
  // tell whether a request was stopped.
  dispatcher.add("http.cancel", [f](const Args& args) {
    f->http.cancel(args.text("requestId"));
    return Answer::success(nullptr);
  });

  // --- SQL ---------------------------------------------------------------------------------
  dispatcher.add_async("sql.load", [f](const Args& args, Reply reply) {
    std::string db = args.text("db");
    // The inner `db` is the text the engine returned, not the name the page sent.
    f->sql.load(db, answer_on_main<std::string>(std::move(reply), [](const std::string& db) { return Json(db); }));
  });
  dispatcher.add_async("sql.execute", [f](const Args& args, Reply reply) {
    std::string db = args.text("db");
    std::string query = args.text("query");
    // Converted before the statement is handed over, so unusable values are refused without
    // running it.
    auto values = value_args(args);
    f->sql.execute(db, std::move(query), std::move(values),
                   answer_on_main<facilities::SqlExecuteResult>(std::move(reply), [](const facilities::SqlExecuteResult& r) {
                     return Json{{"rowsAffected", r.rows_affected}, {"lastInsertId", r.last_insert_id}};
                   }));
  });
  dispatcher.add_async("sql.select", [f](const Args& args, Reply reply) {
    std::string db = args.text("db");
    std::string query = args.text("query");
    auto values = value_args(args);
    // The rows arrive as JSON already, so the converter passes them through.
    f->sql.select(db, std::move(query), std::move(values),
                  answer_on_main<Json>(std::move(reply), [](const Json& rows) { return rows; }));
  });
  dispatcher.add_async("sql.close", [f](const Args& args, Reply reply) {
    std::string db = args.text("db");
    f->sql.close(db, answer_on_main<Unit>(std::move(reply), [](const Unit&) { return Json(nullptr); }));
  });

  // --- main window -------------------------------------------------------------------------
  dispatcher.add("window.set_decorations", [f](const Args& args) {
    require_main_window(args);
    return f->window_ops.set_decorations(args.boolean("decorated"));
  });
  dispatcher.add_async("window.set_fullscreen", [f](const Args& args, Reply reply) {
    require_main_window(args);
    const bool fullscreen = args.boolean("fullscreen");
    // The reply goes on without answer_on_main: window_ops settles it itself and may do so after
    // this handler has returned.
    f->window_ops.set_fullscreen(fullscreen, std::move(reply));
  });
  dispatcher.add("window.is_fullscreen", [f](const Args& args) {
    require_main_window(args);
    return f->window_ops.is_fullscreen();
  });
  dispatcher.add("window.is_decorated", [f](const Args& args) {
    require_main_window(args);
    return f->window_ops.is_decorated();
  });
  // The page may not close, destroy or create windows.
  for (const char* name : {"window.close", "window.destroy", "window.create"}) {
    // Capturing the bare pointer is enough, as the names are string literals that outlast the
    // loop. The page gets, for example, "window.close is not permitted".
    dispatcher.add(name, [name](const Args&) { return Answer::failure(std::string(name) + " is not permitted"); });
  }
}

}  // namespace kelvora::platform

#pragma once

#include <optional>
#include <utility>

#include "bridge/dispatcher.h"
#include "main_thread.h"

namespace kelvora::platform {

// Carries a bridge Reply through background work. A Reply talks to the web view, so it is
// only ever called and released on the main thread: answering posts it there, and a holder
// dropped without answering (work abandoned at shutdown) posts it there too, where the Reply's
// own guard answers with a failure.
class MainThreadReply {
 public:
  explicit MainThreadReply(bridge::Reply reply) : reply_(std::move(reply)) {}
  ~MainThreadReply() {
    if (reply_) post_to_main([dropped = std::move(*reply_)] {});
  }
  MainThreadReply(const MainThreadReply&) = delete;
  MainThreadReply& operator=(const MainThreadReply&) = delete;

  // Call once, from any thread.
  void operator()(bridge::Answer answer) {
    if (!reply_) return;
    post_to_main([reply = std::move(*reply_), answer = std::move(answer)] { reply(answer); });
    reply_.reset();
  }

 private:
  std::optional<bridge::Reply> reply_;
};

}  // namespace kelvora::platform

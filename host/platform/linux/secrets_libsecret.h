#pragma once

#include <glib.h>

#include <chrono>
#include <memory>
#include <string>

#include "glib_ptr.h"
#include "platform/native_parts.h"

namespace kelvora::platform {

// Credentials in the Secret Service (GNOME Keyring, KWallet…) through libsecret. Each entry
// is an item of the schema "com.kelvora.kiosk.Secret" with the attributes "service" (the
// credential service name) and "key", labelled "<key>.<service>", stored in the default
// collection as UTF-8 text. Every call gives up after `timeout`: a locked keyring may wait
// for a password prompt that nobody answers.
class LibsecretVault final : public SecretVault {
 public:
  explicit LibsecretVault(std::string service, std::chrono::seconds timeout = std::chrono::seconds(30));

  Result<Unit> store(const std::string& key, const std::string& value) override;
  Result<std::optional<std::string>> lookup(const std::string& key) override;
  Result<Unit> remove(const std::string& key) override;

 private:
  std::string service_;
  std::chrono::seconds timeout_;
  // libsecret's asynchronous calls complete on this context, which only this class iterates, so
  // no other event of the program runs while a command waits for the vault.
  glib::MainContextPtr context_;
};

}  // namespace kelvora::platform

#include "TavrinCore/platform/SecretStore.h"

#include <libsecret/secret.h>

namespace tavrin {

namespace {

class MemorySecretStore : public SecretStore {
 public:
  std::string read() override { return secret_; }
  void write(const std::string& secret) override { secret_ = secret; }
  bool persists() const override { return false; }

 private:
  std::string secret_;
};

const SecretSchema* schema() {
  static const SecretSchema s = [] {
    SecretSchema made{};
    made.name = "app.pellion.Tavrin";
    made.flags = SECRET_SCHEMA_NONE;
    made.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return made;
  }();
  return &s;
}

// The desktop's secret service. Should it fail later (the service went
// away), what was written last stays in memory for this run.
class ServiceSecretStore : public SecretStore {
 public:
  explicit ServiceSecretStore(std::string key) : key_(std::move(key)) {}

  // Whether the service answers at all (a lookup that does not fail).
  bool reachable() {
    GError* error = nullptr;
    gchar* found =
        secret_password_lookup_sync(schema(), nullptr, &error, "key", key_.c_str(), nullptr);
    if (error) {
      g_error_free(error);
      return false;
    }
    if (found) {
      fallback_ = found;
      secret_password_free(found);
    }
    return true;
  }

  std::string read() override {
    if (broken_) return fallback_;
    GError* error = nullptr;
    gchar* found =
        secret_password_lookup_sync(schema(), nullptr, &error, "key", key_.c_str(), nullptr);
    if (error) {
      g_error_free(error);
      broken_ = true;
      return fallback_;
    }
    std::string out = found ? found : "";
    if (found) secret_password_free(found);
    return out;
  }

  void write(const std::string& secret) override {
    fallback_ = secret;
    if (broken_) return;
    GError* error = nullptr;
    if (secret.empty()) {
      secret_password_clear_sync(schema(), nullptr, &error, "key", key_.c_str(), nullptr);
    } else {
      secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, key_.c_str(), secret.c_str(),
                                 nullptr, &error, "key", key_.c_str(), nullptr);
    }
    if (error) {
      g_error_free(error);
      broken_ = true;
    }
  }

  bool persists() const override { return !broken_; }

 private:
  std::string key_;
  std::string fallback_;
  bool broken_ = false;
};

}  // namespace

std::unique_ptr<SecretStore> SecretStore::inMemory() {
  return std::make_unique<MemorySecretStore>();
}

std::unique_ptr<SecretStore> SecretStore::system(const std::string& key) {
  // Without a session bus the service cannot run; asking would only make
  // the library try to start one.
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) return inMemory();
  auto store = std::make_unique<ServiceSecretStore>(key);
  if (!store->reachable()) return inMemory();
  return store;
}

}  // namespace tavrin

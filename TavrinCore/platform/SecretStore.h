#pragma once

#include <memory>
#include <optional>
#include <string>

namespace tavrin {

// One secret of this user (the rig passphrase), kept out of the plain
// settings file. The system store is the desktop's secret service; where
// none runs, the secret lives in memory only, for this run, and is never
// written anywhere in the clear.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Empty when none is stored.
  virtual std::string read() = 0;
  // An empty secret removes the entry.
  virtual void write(const std::string& secret) = 0;
  // False when the secret is lost at quit (no secret service).
  virtual bool persists() const = 0;

  // The secret service under this application and key; falls back to
  // memory when the service cannot be reached.
  static std::unique_ptr<SecretStore> system(const std::string& key);
  static std::unique_ptr<SecretStore> inMemory();
};

}  // namespace tavrin

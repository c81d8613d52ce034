#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "TavrinCore/rig/LaunchSettings.h"

namespace tavrin {

class SecretStore;
class UserDefaults;

// The rig server as the rig link drives it (the rig publisher and its
// server); the application wires the real one.
class RigLinkServer {
 public:
  virtual ~RigLinkServer() = default;
  virtual bool isRunning() const = 0;
  virtual void setName(const std::string& name) = 0;
  // Whether satellites may act on the show. Only ever true with a passphrase
  // set (see RigLink::remoteOpen).
  virtual void setAllowRemote(bool allow) = 0;
  virtual void setPassphrase(const std::string& passphrase) = 0;
  // Stops a running server first, so this is also a restart.
  virtual void start(uint16_t port) = 0;
  virtual void stop() = 0;
};

// The rig link's settings: what this computer stores, and the values in
// effect while an open show asks for others. A show's values are running
// values only; they never reach the stored settings. Main thread.
class RigLink {
 public:
  using Log = std::function<void(const std::string&)>;

  // computerName: the name a rig gets when none is stored.
  RigLink(UserDefaults& defaults, SecretStore& secrets, std::string computerName, Log log);

  // "rigName" (stored as this computer's name when absent or empty),
  // "rigPort" (9000), "rigAllowRemote" (off), the passphrase from the secret
  // store. A passphrase found in the plain settings is moved into the secret
  // store and deleted from the settings file; without a secret service the
  // log says it must be entered again after a restart.
  StoredRigSettings stored();

  // Remote control is open only when allowed and a passphrase is set:
  // without a passphrase anyone on the venue network could run the show.
  static bool remoteOpen(bool allowRemote, const std::string& passphrase) {
    return allowRemote && !passphrase.empty();
  }

  void attach(RigLinkServer* server) { server_ = server; }

  // The launch's start: values that differ from the stored ones (a show's)
  // become running values.
  void startAtLaunch(const std::string& name, int64_t port, bool allowRemote,
                     const std::string& passphrase);
  // (Re)starts with the effective values; a given name or port becomes a
  // running value.
  void start(const std::optional<std::string>& name = std::nullopt,
             const std::optional<int64_t>& port = std::nullopt);

  // The settings window's operations.
  void setEnabled(bool enabled);
  void setName(const std::string& name);
  void setPort(int64_t port);  // outside 1…65535: ignored
  void setAllowRemote(bool allow);
  void setPassphrase(const std::string& passphrase);

  // A show's rig: may close remote control, never open it; its name and port
  // run while it is open and are logged.
  void applyShowValues(const std::optional<std::string>& name, const std::optional<int64_t>& port,
                       const std::optional<bool>& allowRemote);
  // A show without a rig of its own: back to this computer's values.
  void dropShowValues();

  std::string effectiveName();
  int64_t effectivePort();
  bool effectiveAllowRemote();
  int64_t generation() const { return generation_; }

 private:
  bool enabled() const;
  void pushRemote();

  UserDefaults& defaults_;
  SecretStore& secrets_;
  std::string computerName_;
  Log log_;
  RigLinkServer* server_ = nullptr;
  std::optional<std::string> runningName_;
  std::optional<int64_t> runningPort_;
  std::optional<bool> runningAllowRemote_;
  int64_t generation_ = 0;
  bool passphraseMoved_ = false;
};

}  // namespace tavrin

#include "TavrinCore/shell/RigLink.h"

#include <algorithm>

#include <fmt/format.h>

#include "TavrinCore/platform/AppName.h"
#include "TavrinCore/platform/SecretStore.h"
#include "TavrinCore/platform/UserDefaults.h"
#include "TavrinCore/shell/Texts.h"

namespace tavrin {

namespace T = texts::shell;

namespace {

uint16_t clampedPort(int64_t port) {
  return static_cast<uint16_t>(std::clamp<int64_t>(port, 0, 65535));
}

}  // namespace

RigLink::RigLink(UserDefaults& defaults, SecretStore& secrets, std::string computerName, Log log)
    : defaults_(defaults),
      secrets_(secrets),
      computerName_(std::move(computerName)),
      log_(std::move(log)) {}

StoredRigSettings RigLink::stored() {
  StoredRigSettings s;
  s.name = defaults_.string("rigName").value_or("");
  if (s.name.empty()) {
    s.name = computerName_.empty() ? std::string(AppName::mac) : computerName_;
    defaults_.set("rigName", s.name);
  }
  s.port = defaults_.integer("rigPort").value_or(9000);
  s.allowRemote = defaults_.boolean("rigAllowRemote").value_or(false);
  // A passphrase in the plain settings (an older version kept it there) is
  // moved and deleted either way: it must not stay readable in the file.
  if (defaults_.has("rigPassphrase")) {
    const std::string plain = defaults_.string("rigPassphrase").value_or("");
    if (!plain.empty()) secrets_.write(plain);
    defaults_.remove("rigPassphrase");
    passphraseMoved_ = !plain.empty();
    if (passphraseMoved_ && secrets_.persists() && log_) log_(T::kPassphraseMoved);
  }
  s.passphrase = secrets_.read();
  if (passphraseMoved_ && !secrets_.persists() && log_) {
    log_(fmt::format(fmt::runtime(T::kPassphraseInMemory), AppName::mac));
    passphraseMoved_ = false;  // said once
  }
  return s;
}

bool RigLink::enabled() const {
  return defaults_.boolean("rigLinkEnabled").value_or(true);
}

std::string RigLink::effectiveName() {
  return runningName_ ? *runningName_ : stored().name;
}
int64_t RigLink::effectivePort() {
  return runningPort_ ? *runningPort_ : stored().port;
}
bool RigLink::effectiveAllowRemote() {
  return runningAllowRemote_ ? *runningAllowRemote_ : stored().allowRemote;
}

void RigLink::pushRemote() {
  if (server_) server_->setAllowRemote(remoteOpen(effectiveAllowRemote(), secrets_.read()));
}

void RigLink::startAtLaunch(const std::string& name, int64_t port, bool allowRemote,
                            const std::string& passphrase) {
  if (!server_ || server_->isRunning()) return;
  const StoredRigSettings s = stored();
  if (name != s.name) runningName_ = name;
  if (port != s.port) runningPort_ = port;
  if (allowRemote != s.allowRemote) runningAllowRemote_ = allowRemote && s.allowRemote;
  server_->setName(name);
  server_->setAllowRemote(remoteOpen(allowRemote && s.allowRemote, passphrase));
  server_->setPassphrase(passphrase);
  server_->start(clampedPort(port));
}

void RigLink::start(const std::optional<std::string>& name, const std::optional<int64_t>& port) {
  if (!server_) return;
  if (name) runningName_ = *name;
  if (port) runningPort_ = *port;
  const std::string passphrase = secrets_.read();
  server_->setName(effectiveName());
  server_->setAllowRemote(remoteOpen(effectiveAllowRemote(), passphrase));
  server_->setPassphrase(passphrase);
  server_->start(clampedPort(effectivePort()));
  ++generation_;
}

void RigLink::setEnabled(bool on) {
  defaults_.set("rigLinkEnabled", on);
  if (on)
    start();
  else if (server_)
    server_->stop();
}

void RigLink::setName(const std::string& name) {
  if (name == effectiveName()) return;
  defaults_.set("rigName", name);
  runningName_ = name;
  if (!enabled()) {
    if (server_) server_->setName(name);
  } else {
    start(name);
  }
}

void RigLink::setPort(int64_t port) {
  if (port < 1 || port > 65535 || port == effectivePort()) return;
  defaults_.set("rigPort", port);
  runningPort_ = port;
  if (enabled()) start(std::nullopt, port);
}

void RigLink::setAllowRemote(bool allow) {
  defaults_.set("rigAllowRemote", allow);
  runningAllowRemote_ = allow;
  pushRemote();
}

void RigLink::setPassphrase(const std::string& passphrase) {
  secrets_.write(passphrase);
  if (!passphrase.empty() && !secrets_.persists() && log_)
    log_(fmt::format(fmt::runtime(T::kPassphraseInMemory), AppName::mac));
  if (server_) server_->setPassphrase(passphrase);
  pushRemote();
}

void RigLink::applyShowValues(const std::optional<std::string>& name,
                              const std::optional<int64_t>& port,
                              const std::optional<bool>& allowRemote) {
  if (allowRemote) {
    const bool here = stored().allowRemote;
    if (*allowRemote && !here && log_) log_(T::kShowRemoteRefused);
    runningAllowRemote_ = *allowRemote && here;
    pushRemote();
  }
  std::optional<std::string> newName = name;
  std::optional<int64_t> newPort = port;
  if (newName && *newName == effectiveName()) newName.reset();
  if (newPort && *newPort == effectivePort()) newPort.reset();
  if (!newName && !newPort) return;
  if (newPort && log_) {
    const int64_t mine = stored().port;
    if (*newPort != mine) log_(fmt::format(fmt::runtime(T::kShowPort), *newPort, mine));
  }
  if (!enabled()) {
    if (newName) {
      runningName_ = newName;
      if (server_) server_->setName(*newName);
    }
    if (newPort) runningPort_ = newPort;
    return;
  }
  start(newName, newPort);
}

void RigLink::dropShowValues() {
  const StoredRigSettings s = stored();
  applyShowValues(s.name, s.port, s.allowRemote);
  runningName_.reset();
  runningPort_.reset();
  runningAllowRemote_.reset();
}

}  // namespace tavrin

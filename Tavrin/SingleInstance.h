#pragma once

#include <QLocalServer>
#include <QObject>

#include <filesystem>
#include <functional>
#include <string>

#include "TavrinCore/platform/InstanceMessage.h"

namespace tavrin::app {

// One running instance per user. The first launch listens on a local socket
// in the private runtime folder; a later launch hands its request over to it
// and ends. Launches that start together are taken one at a time (a file
// lock), and a socket left behind by a killed instance is taken over.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Outcome {
    serving,     // this process is the instance; requests arrive at onRequest
    handedOver,  // the running instance took the request: end with status 0
    refused,     // the running instance refused the command
    noInstance,  // a command for a running instance, and none runs
    failed,      // nothing could be handed over (message says why)
  };
  struct Claim {
    Outcome outcome = Outcome::failed;
    std::string message;
  };

  // folder: where the socket and its lock live (the private runtime folder).
  explicit SingleInstance(std::filesystem::path folder, QObject* parent = nullptr);

  Claim claim(const InstanceRequest& request);
  // Main thread: each request another launch of this user handed over;
  // answers whether it was taken (a refused command says no).
  std::function<bool(const InstanceRequest&)> onRequest;

  std::filesystem::path socketPath() const { return folder_ / "instance.sock"; }

 private:
  void accept();

  std::filesystem::path folder_;
  QLocalServer server_{this};  // a child, so it follows the object to its thread
};

}  // namespace tavrin::app

#include "Tavrin/SingleInstance.h"

#include <QLocalSocket>
#include <QTimer>

#include <memory>

#include <fmt/format.h>

#include "Tavrin/Texts.h"
#include "TavrinCore/platform/AppName.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/FileLock.h"
#include "TavrinCore/platform/PeerCredentials.h"

namespace tavrin::app {

namespace T = texts::app;

namespace {

// How long a launch waits on a running instance before it gives up: the
// instance answers from its event loop, which a modal question keeps running.
constexpr int kConnectMs = 3000;
constexpr int kAnswerMs = 15000;
// A connection that never completes its request is dropped after this.
constexpr int kIdleMs = 10000;

}  // namespace

SingleInstance::SingleInstance(std::filesystem::path folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::Claim SingleInstance::claim(const InstanceRequest& request) {
  std::string frame;
  try {
    frame = InstanceMessage::encode(request);
  } catch (const Error& error) {
    return {Outcome::failed, error.message()};
  }
  const QString path = QString::fromStdString(socketPath().string());
  try {
    FileLock lock(folder_ / "instance.lock");
    QLocalSocket socket;
    socket.connectToServer(path);
    if (socket.waitForConnected(kConnectMs)) {
      socket.write(frame.data(), static_cast<qint64>(frame.size()));
      socket.waitForBytesWritten(kAnswerMs);
      char answer = 0;
      while (socket.bytesAvailable() < 1 && socket.waitForReadyRead(kAnswerMs)) {
      }
      if (socket.read(&answer, 1) != 1) return {Outcome::failed, T::kInstanceNoAnswer};
      if (answer == InstanceMessage::accepted) return {Outcome::handedOver, {}};
      return {Outcome::refused, T::kInstanceRefused};
    }
    const auto error = socket.error();
    if (error != QLocalSocket::ServerNotFoundError && error != QLocalSocket::ConnectionRefusedError)
      return {Outcome::failed, socket.errorString().toStdString()};
    if (request.perform)
      return {Outcome::noInstance, fmt::format(fmt::runtime(T::kInstanceNotRunning), AppName::mac)};
    // Nobody listens: a socket file left by a killed instance is taken over.
    QLocalServer::removeServer(path);
    if (!server_.listen(path)) return {Outcome::failed, server_.errorString().toStdString()};
    return {Outcome::serving, {}};
  } catch (const Error& error) {
    return {Outcome::failed, error.message()};
  }
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Only this user's own launches may hand anything over.
    const auto peer = peerUserID(static_cast<int>(socket->socketDescriptor()));
    if (!peer || *peer != currentUserID()) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    QTimer::singleShot(kIdleMs, socket, [socket] { socket->abort(); });
    auto reader = std::make_shared<InstanceMessageReader>();
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, reader] {
      const QByteArray bytes = socket->readAll();
      reader->append(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
      auto request = reader->take();
      if (reader->failed()) {
        socket->abort();
        return;
      }
      if (!request) return;
      const bool taken = onRequest ? onRequest(*request) : false;
      const char answer = taken ? InstanceMessage::accepted : InstanceMessage::refused;
      socket->write(&answer, 1);
      socket->flush();
      socket->disconnectFromServer();
    });
  }
}

}  // namespace tavrin::app

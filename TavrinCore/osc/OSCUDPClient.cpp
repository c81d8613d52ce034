#include "TavrinCore/osc/OSCUDPClient.h"

#include <fmt/format.h>

#include <future>
#include <mutex>
#include <optional>

#include "TavrinCore/osc/AsioEndpoint.h"
#include "TavrinCore/osc/Texts.h"
#include "TavrinCore/platform/Thread.h"

namespace tavrin {

namespace T = texts::osc;

namespace {
// A found service answers a lookup on the local network within moments; one
// that does not is as good as gone.
constexpr std::chrono::milliseconds kServiceLookupTimeout{5000};
}  // namespace

struct OSCUDPClient::Impl {
  explicit Impl(const HostClock& c) : clock(c), work(asio::make_work_guard(io)) {}
  const HostClock& clock;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  std::thread thread;
  std::thread::id threadId;

  // Network thread only.
  std::optional<asio::ip::udp::socket> socket;
  uint64_t generation = 0;
  std::vector<char> buffer = std::vector<char>(65536);
  std::atomic<uint16_t> localPort{0};

  std::mutex handlerLock;
  PacketHandler onPacket;
  StateHandler onState;
};

OSCUDPClient::OSCUDPClient(std::string host, uint16_t port, const HostClock& clock,
                           std::string label)
    : host_(std::move(host)), port_(port), impl_(std::make_unique<Impl>(clock)) {
  Impl* impl = impl_.get();
  impl->thread = startThread(label, ThreadPriority::normal, [impl] { impl->io.run(); });
  impl->threadId = impl->thread.get_id();
}

OSCUDPClient::OSCUDPClient(FoundService service, ServiceDirectory& directory,
                           const HostClock& clock, std::string label)
    : OSCUDPClient(std::string(), 0, clock, std::move(label)) {
  service_ = std::move(service);
  directory_ = &directory;
}

OSCUDPClient::~OSCUDPClient() {
  impl_->work.reset();
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void OSCUDPClient::syncOnQueue(std::function<void()> job) {
  oscdetail::runAndWait(impl_->io, impl_->threadId, std::move(job));
}

void OSCUDPClient::setOnPacket(PacketHandler h) {
  std::lock_guard lock(impl_->handlerLock);
  impl_->onPacket = std::move(h);
}
void OSCUDPClient::setOnState(StateHandler h) {
  std::lock_guard lock(impl_->handlerLock);
  impl_->onState = std::move(h);
}

void OSCUDPClient::report(const OSCClientState& s) {
  StateHandler h;
  {
    std::lock_guard lock(impl_->handlerLock);
    h = impl_->onState;
  }
  if (h) h(s);
}

uint16_t OSCUDPClient::localPort() const {
  return impl_->localPort.load();
}

namespace {

void closeSocket(OSCUDPClient::Impl* impl) {
  if (impl->socket) {
    std::error_code ec;
    impl->socket->close(ec);
    impl->socket.reset();
  }
  ++impl->generation;
  impl->localPort = 0;
}

}  // namespace

void OSCUDPClient::start() {
  report({OSCClientState::Kind::connecting, {}});
  Impl* impl = impl_.get();
  asio::post(impl->io, [this, impl] {
    closeSocket(impl);
    const uint64_t generation = impl->generation;
    std::string host = host_;
    uint16_t port = port_;
    if (service_) {
      const auto found = directory_->resolve(*service_, kServiceLookupTimeout);
      if (!found) {
        report({OSCClientState::Kind::failed, fmt::format(T::kServiceNotFound, service_->name)});
        return;
      }
      host = found->host;
      port = found->port;
    }
    std::error_code ec;
    asio::ip::udp::resolver resolver(impl->io);
    auto results =
        resolver.resolve(host, std::to_string(port), asio::ip::resolver_base::numeric_service, ec);
    if (ec || results.empty()) {
      report({OSCClientState::Kind::failed,
              fmt::format(T::kHostNotFound, host, ec ? ec.message() : "no address")});
      return;
    }
    for (const auto& r : results) {
      asio::ip::udp::socket s(impl->io);
      s.open(r.endpoint().protocol(), ec);
      if (ec) continue;
      s.connect(r.endpoint(), ec);
      if (ec) continue;
      impl->localPort = s.local_endpoint(ec).port();
      impl->socket.emplace(std::move(s));
      break;
    }
    if (!impl->socket) {
      report({OSCClientState::Kind::failed, ec.message()});
      return;
    }
    report({OSCClientState::Kind::ready, {}});
    // The receive loop: one datagram per turn, until the socket is replaced.
    struct Loop {
      OSCUDPClient* client;
      Impl* impl;
      uint64_t generation;
      void operator()() const {
        if (!impl->socket || impl->generation != generation) return;
        Loop next = *this;
        impl->socket->async_receive(
            asio::buffer(impl->buffer), [next](std::error_code ec, size_t n) {
              if (ec == asio::error::operation_aborted) return;
              if (!next.impl->socket || next.impl->generation != next.generation) return;
              if (!ec && n > 0) {
                const int64_t arrival = next.impl->clock.nowNanos();
                next.client->packetsIn.add(1);
                PacketHandler h;
                {
                  std::lock_guard lock(next.impl->handlerLock);
                  h = next.impl->onPacket;
                }
                if (h) {
                  try {
                    h(OSCPacket::decode(std::string_view(next.impl->buffer.data(), n)), arrival);
                  } catch (const OSCDecodeError&) {
                    next.client->decodeErrors.add(1);
                  }
                }
              }
              // ECONNREFUSED (an ICMP "port unreachable" for an earlier send)
              // belongs to that datagram; the loop goes on.
              next();
            });
      }
    };
    Loop{this, impl, generation}();
  });
}

void OSCUDPClient::send(const OSCPacket& packet) {
  auto bytes = std::make_shared<std::string>(packet.encode());
  Impl* impl = impl_.get();
  asio::post(impl->io, [this, impl, bytes] {
    if (!impl->socket) return;
    packetsOut.add(1);
    std::error_code ec;
    impl->socket->send(asio::buffer(*bytes), 0, ec);
  });
}

void OSCUDPClient::sendNow(const OSCPacket& packet) {
  Impl* impl = impl_.get();
  if (!impl->socket) return;
  packetsOut.add(1);
  const std::string bytes = packet.encode();
  std::error_code ec;
  impl->socket->send(asio::buffer(bytes), 0, ec);
}

void OSCUDPClient::stop() {
  Impl* impl = impl_.get();
  asio::post(impl->io, [this, impl] {
    const bool had = impl->socket.has_value();
    closeSocket(impl);
    if (had) report({});
  });
}

void OSCUDPClient::stopAfter(const OSCPacket& packet) {
  auto bytes = std::make_shared<std::string>(packet.encode());
  Impl* impl = impl_.get();
  asio::post(impl->io, [this, impl, bytes] {
    if (!impl->socket) return;
    packetsOut.add(1);
    std::error_code ec;
    impl->socket->send(asio::buffer(*bytes), 0, ec);
    closeSocket(impl);
    report({});
  });
}

}  // namespace tavrin

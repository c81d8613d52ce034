#include "TavrinCore/osc/OSCUDPServer.h"

#include <fmt/format.h>

#include <future>
#include <list>
#include <unordered_map>

#include "TavrinCore/osc/AsioEndpoint.h"
#include "TavrinCore/osc/Texts.h"
#include "TavrinCore/platform/Thread.h"

namespace tavrin {

namespace T = texts::osc;

namespace {
// Chunk announcements leave back to back without pacing; a larger receive
// buffer keeps a burst from being dropped by the kernel.
constexpr int kReceiveBufferBytes = 4 << 20;
constexpr int kSendBufferBytes = 4 << 20;
constexpr size_t kMaxLoggedSenders = 256;
}  // namespace

struct OSCUDPServer::Impl {
  explicit Impl(const HostClock& c) : clock(c), work(asio::make_work_guard(io)) {}

  const HostClock& clock;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  std::thread thread;
  std::thread::id threadId;

  // Network thread only.
  std::optional<asio::ip::udp::socket> socket;
  bool socketIsV6 = false;
  uint64_t generation = 0;
  asio::ip::udp::endpoint sender;
  std::vector<char> buffer = std::vector<char>(65536);
  std::list<OSCPeer> peerOrder;
  std::unordered_map<OSCPeer, std::list<OSCPeer>::iterator> peers;
  std::unordered_map<OSCPeer, int64_t> lastRefusalLog;
  ServiceAdvertiser* advertiser = nullptr;
  std::string bindAddress;

  std::mutex handlerLock;
  PacketHandler onPacket;
  StateHandler onState;
  LogHandler onLog;

  void remember(const OSCPeer& p) {
    if (auto it = peers.find(p); it != peers.end()) return;
    if (peers.size() >= kMaxPeers) {
      peers.erase(peerOrder.front());
      peerOrder.pop_front();
    }
    peerOrder.push_back(p);
    peers.emplace(p, std::prev(peerOrder.end()));
  }
  void drop(const OSCPeer& p) {
    if (auto it = peers.find(p); it != peers.end()) {
      peerOrder.erase(it->second);
      peers.erase(it);
    }
  }
  void clearPeers() {
    peers.clear();
    peerOrder.clear();
    lastRefusalLog.clear();
  }
};

OSCUDPServer::OSCUDPServer(const HostClock& clock, std::string label)
    : impl_(std::make_shared<Impl>(clock)) {
  Impl* impl = impl_.get();
  impl->thread = startThread(label, ThreadPriority::normal, [impl] { impl->io.run(); });
  impl->threadId = impl->thread.get_id();
}

OSCUDPServer::~OSCUDPServer() {
  // Nothing more is sent: pending sends are abandoned with the loop.
  impl_->work.reset();
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  if (impl_->advertiser) impl_->advertiser->withdraw();
}

bool OSCUDPServer::isOnQueue() const {
  return std::this_thread::get_id() == impl_->threadId;
}

void OSCUDPServer::syncOnQueue(std::function<void()> job) {
  oscdetail::runAndWait(impl_->io, impl_->threadId, std::move(job));
}

void OSCUDPServer::setOnPacket(PacketHandler h) {
  std::lock_guard lock(impl_->handlerLock);
  impl_->onPacket = std::move(h);
}
void OSCUDPServer::setOnState(StateHandler h) {
  std::lock_guard lock(impl_->handlerLock);
  impl_->onState = std::move(h);
}
void OSCUDPServer::setOnLog(LogHandler h) {
  std::lock_guard lock(impl_->handlerLock);
  impl_->onLog = std::move(h);
}

OSCServerState OSCUDPServer::state() const {
  std::lock_guard lock(stateLock_);
  return state_;
}

void OSCUDPServer::setState(OSCServerState s) {
  {
    std::lock_guard lock(stateLock_);
    state_ = s;
  }
  StateHandler h;
  {
    std::lock_guard lock(impl_->handlerLock);
    h = impl_->onState;
  }
  if (h) h(s);
}

namespace {

void receiveLoop(OSCUDPServer* server, OSCUDPServer::Impl* impl, uint64_t generation,
                 const std::function<void(OSCUDPServer*, OSCUDPServer::Impl*, size_t)>& onDatagram);

}  // namespace

void OSCUDPServer::start(uint16_t port, std::optional<std::string> serviceName,
                         const std::string& serviceType, ServiceAdvertiser* advertiser) {
  stop();
  Impl* impl = impl_.get();
  uint16_t bound = 0;
  // No exception crosses threads: a bind failure comes back as its text.
  std::string failure;
  syncOnQueue([&] {
    try {
      asio::ip::udp::socket s(impl->io);
      std::error_code ec;
      if (!impl->bindAddress.empty()) {
        const auto address = asio::ip::make_address(impl->bindAddress);
        s.open(address.is_v6() ? asio::ip::udp::v6() : asio::ip::udp::v4());
        s.set_option(asio::socket_base::reuse_address(true));
        s.set_option(asio::socket_base::receive_buffer_size(kReceiveBufferBytes), ec);
        s.set_option(asio::socket_base::send_buffer_size(kSendBufferBytes), ec);
        s.bind({address, port});
        bound = s.local_endpoint().port();
        impl->socket.emplace(std::move(s));
        impl->socketIsV6 = address.is_v6();
        ++impl->generation;
        return;
      }
      bool v6 = true;
      s.open(asio::ip::udp::v6(), ec);
      if (!ec) s.set_option(asio::ip::v6_only(false), ec);
      if (ec) {
        // No IPv6 on this machine: IPv4 alone.
        if (s.is_open()) s.close();
        v6 = false;
        s.open(asio::ip::udp::v4());
      }
      // Quick restarts rebind the same port; SO_REUSEPORT is never set, so a
      // second process cannot share (and read) the rig's port.
      s.set_option(asio::socket_base::reuse_address(true));
      s.set_option(asio::socket_base::receive_buffer_size(kReceiveBufferBytes), ec);
      s.set_option(asio::socket_base::send_buffer_size(kSendBufferBytes), ec);
      if (v6)
        s.bind({asio::ip::address_v6::any(), port});
      else
        s.bind({asio::ip::address_v4::any(), port});
      bound = s.local_endpoint().port();
      impl->socket.emplace(std::move(s));
      impl->socketIsV6 = v6;
      ++impl->generation;
    } catch (const std::system_error& e) {
      failure = e.code().message();
    }
  });
  if (!failure.empty()) throw Error(fmt::format(T::kListenFailed, port, failure));
  setState(OSCServerState::starting());
  if (serviceName && advertiser) {
    impl->advertiser = advertiser;
    advertiser->advertise(*serviceName, serviceType, bound);
  }
  asio::post(impl->io, [this, impl, generation = impl->generation] {
    receiveLoop(this, impl, generation, [](OSCUDPServer* server, Impl* impl, size_t n) {
      const int64_t arrival = impl->clock.nowNanos();
      server->packetsIn.add(1);
      const OSCPeer peer = oscdetail::peerFrom(impl->sender);
      try {
        OSCPacket packet = OSCPacket::decode(std::string_view(impl->buffer.data(), n));
        impl->remember(peer);
        PacketHandler h;
        {
          std::lock_guard lock(impl->handlerLock);
          h = impl->onPacket;
        }
        if (h) h(packet, peer, arrival);
      } catch (const OSCDecodeError& e) {
        server->decodeErrors.add(1);
        auto it = impl->lastRefusalLog.find(peer);
        const bool due =
            it == impl->lastRefusalLog.end() || arrival - it->second >= kRefusalLogIntervalNs;
        if (!due) return;
        if (it == impl->lastRefusalLog.end() && impl->lastRefusalLog.size() >= kMaxLoggedSenders)
          impl->lastRefusalLog.clear();
        impl->lastRefusalLog[peer] = arrival;
        LogHandler log;
        {
          std::lock_guard lock(impl->handlerLock);
          log = impl->onLog;
        }
        if (log) log(fmt::format(T::kRefusedLog, e.reason(), peer.description()));
      }
    });
  });
  setState(OSCServerState::ready(bound));
}

namespace {

void receiveLoop(
    OSCUDPServer* server, OSCUDPServer::Impl* impl, uint64_t generation,
    const std::function<void(OSCUDPServer*, OSCUDPServer::Impl*, size_t)>& onDatagram) {
  if (!impl->socket || impl->generation != generation) return;
  impl->socket->async_receive_from(
      asio::buffer(impl->buffer), impl->sender,
      [server, impl, generation, onDatagram](std::error_code ec, size_t n) {
        if (ec == asio::error::operation_aborted) return;
        if (!impl->socket || impl->generation != generation) return;
        if (!ec && n > 0) onDatagram(server, impl, n);
        // Any other error, such as an ICMP "port unreachable" reported for an
        // earlier send, belongs to one datagram: the loop goes on.
        receiveLoop(server, impl, generation, onDatagram);
      });
}

}  // namespace

void OSCUDPServer::stop() {
  Impl* impl = impl_.get();
  // Queued behind every send made so far, so goodbyes leave first.
  asio::post(impl->io, [impl] {
    if (impl->socket) {
      std::error_code ec;
      impl->socket->close(ec);
      impl->socket.reset();
    }
    ++impl->generation;
    impl->clearPeers();
  });
  if (impl->advertiser) {
    impl->advertiser->withdraw();
    impl->advertiser = nullptr;
  }
  setState(OSCServerState::idle());
}

void OSCUDPServer::setBindAddress(std::string address) {
  Impl* impl = impl_.get();
  syncOnQueue([&] { impl->bindAddress = std::move(address); });
}

void OSCUDPServer::send(const OSCPacket& packet, const OSCPeer& peer) {
  auto bytes = std::make_shared<std::string>(packet.encode());
  Impl* impl = impl_.get();
  asio::post(impl->io, [this, impl, bytes, peer] {
    if (!impl->socket || !impl->peers.count(peer)) return;
    packetsOut.add(1);
    std::error_code ec;
    impl->socket->send_to(asio::buffer(*bytes), oscdetail::endpointFor(peer, impl->socketIsV6), 0,
                          ec);
    // A failed send is not reported: UDP gives no delivery promise anyway.
  });
}

void OSCUDPServer::sendImmediately(const OSCPacket& packet, const OSCPeer& peer) {
  Impl* impl = impl_.get();
  if (!impl->socket || !impl->peers.count(peer)) return;
  packetsOut.add(1);
  const std::string bytes = packet.encode();
  std::error_code ec;
  impl->socket->send_to(asio::buffer(bytes), oscdetail::endpointFor(peer, impl->socketIsV6), 0, ec);
}

void OSCUDPServer::forget(const OSCPeer& peer) {
  Impl* impl = impl_.get();
  asio::post(impl->io, [impl, peer] { impl->drop(peer); });
}

}  // namespace tavrin

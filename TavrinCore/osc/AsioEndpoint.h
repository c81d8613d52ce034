#pragma once

// Conversions between the socket library's endpoints and OSCPeer. Only the
// transport's own sources include this header.
#include <asio.hpp>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "TavrinCore/osc/OSCPeer.h"

namespace tavrin::oscdetail {

// Runs a job on the network thread and waits until it has run; on that
// thread itself it runs at once. The promise lives in the job: the caller may
// return (and its stack go) while the network thread is still leaving
// set_value().
inline void runAndWait(asio::io_context& io, std::thread::id networkThread,
                       std::function<void()> job) {
  if (std::this_thread::get_id() == networkThread) {
    job();
    return;
  }
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  asio::post(io, [job = std::move(job), done] {
    job();
    done->set_value();
  });
  future.get();
}

inline OSCPeer peerFrom(const asio::ip::udp::endpoint& e) {
  OSCPeer p;
  p.port = e.port();
  asio::ip::address a = e.address();
  if (a.is_v6() && a.to_v6().is_v4_mapped())
    a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  if (a.is_v4()) {
    const auto b = a.to_v4().to_bytes();
    p.isV4 = true;
    std::copy(b.begin(), b.end(), p.address.begin());
  } else {
    const auto v6 = a.to_v6();
    const auto b = v6.to_bytes();
    p.isV4 = false;
    p.scope = v6.scope_id();
    std::copy(b.begin(), b.end(), p.address.begin());
  }
  return p;
}

// The endpoint to send to from a socket of the given family: IPv4 peers of a
// dual-stack socket are reached through their mapped address.
inline asio::ip::udp::endpoint endpointFor(const OSCPeer& p, bool socketIsV6) {
  if (p.isV4) {
    asio::ip::address_v4::bytes_type b;
    std::copy(p.address.begin(), p.address.begin() + 4, b.begin());
    const asio::ip::address_v4 v4(b);
    if (socketIsV6) return {asio::ip::make_address_v6(asio::ip::v4_mapped, v4), p.port};
    return {v4, p.port};
  }
  asio::ip::address_v6::bytes_type b;
  std::copy(p.address.begin(), p.address.end(), b.begin());
  return {asio::ip::address_v6(b, p.scope), p.port};
}

}  // namespace tavrin::oscdetail

#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/osc/OSCUDPServer.h"

namespace tavrin {

// A service as found on the local network: its name and where it lives.
struct FoundService {
  std::string name;  // as shown: plain text, capped
  std::string type;
  std::string domain;
  int32_t interfaceIndex = -1;
  // The name exactly as the network gave it, for looking the service up;
  // empty when it is the shown name.
  std::string serviceName = {};
  bool operator==(const FoundService&) const = default;
};

// Where a found service can be reached: a numeric address (IPv6 link-local
// addresses with their interface, "fe80::1%eth0") and a port.
struct ServiceAddress {
  std::string host;
  uint16_t port = 0;
  bool operator==(const ServiceAddress&) const = default;
};

// Advertising and browsing of services (Avahi on this system; an in-process
// directory in tests and where no daemon runs).
class ServiceDirectory {
 public:
  using Results = std::function<void(const std::vector<FoundService>&)>;
  using State = std::function<void(const std::string&)>;

  virtual ~ServiceDirectory() = default;
  virtual std::unique_ptr<ServiceAdvertiser> makeAdvertiser() = 0;
  // Reports the whole current set at every change, and state texts. Dropping
  // the handle stops browsing.
  virtual std::shared_ptr<void> browse(const std::string& type, Results results, State state) = 0;
  // Looks up where a found service lives; nothing when it is gone or does not
  // answer within the timeout. Blocks the calling thread (a network thread).
  virtual std::optional<ServiceAddress> resolve(const FoundService& service,
                                                std::chrono::milliseconds timeout) = 0;
};

// Every advertiser and browser of one process, meeting in memory.
class InProcessServiceDirectory : public ServiceDirectory {
 public:
  std::unique_ptr<ServiceAdvertiser> makeAdvertiser() override;
  std::shared_ptr<void> browse(const std::string& type, Results results, State state) override;
  // Services of this process listen on this host: the IPv4 loopback address.
  std::optional<ServiceAddress> resolve(const FoundService& service,
                                        std::chrono::milliseconds timeout) override;

 private:
  struct Entry {
    uint64_t owner;
    FoundService service;
    uint16_t port;
  };
  struct Browser {
    std::string type;
    Results results;
  };
  class Advertiser;
  void announce();
  std::vector<FoundService> servicesOf(const std::string& type) const;
  // Chooses "Name", else "Name (2)", "Name (3)" … when the name is taken.
  std::string freeName(const std::string& name, const std::string& type) const;

  mutable std::mutex lock_;
  std::vector<Entry> entries_;
  std::vector<std::weak_ptr<Browser>> browsers_;
  uint64_t nextOwner_ = 1;
  std::function<void(const std::string&)> onLog_;

 public:
  void setOnLog(std::function<void(const std::string&)> log) { onLog_ = std::move(log); }
};

// Avahi (the system's mDNS daemon). Without a running daemon, advertising is
// skipped with one log line and browsing finds nothing.
class AvahiServiceDirectory : public ServiceDirectory {
 public:
  explicit AvahiServiceDirectory(std::function<void(const std::string&)> log);
  ~AvahiServiceDirectory() override;
  std::unique_ptr<ServiceAdvertiser> makeAdvertiser() override;
  std::shared_ptr<void> browse(const std::string& type, Results results, State state) override;
  std::optional<ServiceAddress> resolve(const FoundService& service,
                                        std::chrono::milliseconds timeout) override;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace tavrin

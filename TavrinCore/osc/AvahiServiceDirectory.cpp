#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>
#include <fmt/format.h>

#include <net/if.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "TavrinCore/osc/NetworkName.h"
#include "TavrinCore/osc/ServiceDirectory.h"
#include "TavrinCore/osc/Texts.h"

namespace tavrin {

namespace T = texts::osc;

struct AvahiServiceDirectory::Impl {
  AvahiThreadedPoll* poll = nullptr;
  AvahiClient* client = nullptr;
  std::function<void(const std::string&)> log;

  // Avahi calls come from other threads only under the poll's lock.
  struct Locked {
    explicit Locked(Impl& i) : impl(i) {
      if (impl.poll) avahi_threaded_poll_lock(impl.poll);
    }
    ~Locked() {
      if (impl.poll) avahi_threaded_poll_unlock(impl.poll);
    }
    Impl& impl;
  };
};

namespace {

void clientCallback(AvahiClient*, AvahiClientState, void*) {}

class AvahiAdvertiser : public ServiceAdvertiser {
 public:
  explicit AvahiAdvertiser(std::shared_ptr<AvahiServiceDirectory::Impl> impl)
      : impl_(std::move(impl)) {}
  ~AvahiAdvertiser() override { withdraw(); }

  void advertise(const std::string& name, const std::string& type, uint16_t port) override {
    if (!impl_->client) return;  // no daemon: said once when the directory was made
    AvahiServiceDirectory::Impl::Locked lock(*impl_);
    name_ = name.substr(0, 63);  // a DNS label holds 63 bytes
    type_ = type;
    port_ = port;
    if (!group_) group_ = avahi_entry_group_new(impl_->client, groupCallback, this);
    if (!group_) return;
    add();
  }

  void withdraw() override {
    if (!group_) return;
    AvahiServiceDirectory::Impl::Locked lock(*impl_);
    avahi_entry_group_free(group_);
    group_ = nullptr;
  }

 private:
  // Poll thread or under the lock.
  void add() {
    avahi_entry_group_reset(group_);
    for (int attempt = 0; attempt < 16; ++attempt) {
      const int rc = avahi_entry_group_add_service(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                   AvahiPublishFlags(0), name_.c_str(),
                                                   type_.c_str(), nullptr, nullptr, port_, nullptr);
      if (rc == AVAHI_ERR_COLLISION) {
        rename();
        continue;
      }
      if (rc == 0) avahi_entry_group_commit(group_);
      return;
    }
  }
  // Another service on the network has the name: take Avahi's alternative.
  void rename() {
    char* alt = avahi_alternative_service_name(name_.c_str());
    const std::string old = name_;
    name_ = alt ? alt : name_ + " 2";
    avahi_free(alt);
    if (impl_->log) impl_->log(fmt::format(T::kAdvertRenamed, old, name_));
  }
  static void groupCallback(AvahiEntryGroup* g, AvahiEntryGroupState state, void* self) {
    auto* me = static_cast<AvahiAdvertiser*>(self);
    if (state == AVAHI_ENTRY_GROUP_COLLISION && me->group_ == g) {
      me->rename();
      me->add();
    }
  }

  std::shared_ptr<AvahiServiceDirectory::Impl> impl_;
  AvahiEntryGroup* group_ = nullptr;
  std::string name_, type_;
  uint16_t port_ = 0;
};

struct Browse {
  std::shared_ptr<AvahiServiceDirectory::Impl> impl;
  AvahiServiceBrowser* browser = nullptr;
  ServiceDirectory::Results results;
  ServiceDirectory::State state;
  std::vector<FoundService> found;

  ~Browse() {
    if (browser) {
      AvahiServiceDirectory::Impl::Locked lock(*impl);
      avahi_service_browser_free(browser);
    }
  }
  void report() {
    auto list = found;
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.name < b.name; });
    if (results) results(list);
  }
  static void callback(AvahiServiceBrowser*, AvahiIfIndex iface, AvahiProtocol,
                       AvahiBrowserEvent event, const char* name, const char* type,
                       const char* domain, AvahiLookupResultFlags, void* self) {
    auto* me = static_cast<Browse*>(self);
    switch (event) {
      case AVAHI_BROWSER_NEW:
        // Names from the network are shown as plain text, capped.
        me->found.push_back({networkName(name), type, domain, iface,
                             networkName(name) == name ? std::string() : std::string(name)});
        me->report();
        break;
      case AVAHI_BROWSER_REMOVE:
        std::erase_if(me->found, [&](const FoundService& f) {
          return (f.serviceName.empty() ? f.name : f.serviceName) == name && f.domain == domain &&
                 f.interfaceIndex == iface;
        });
        me->report();
        break;
      case AVAHI_BROWSER_FAILURE:
        if (me->state)
          me->state(std::string("failed: ") + avahi_strerror(avahi_client_errno(me->impl->client)));
        break;
      default:
        break;
    }
  }
};

}  // namespace

AvahiServiceDirectory::AvahiServiceDirectory(std::function<void(const std::string&)> log)
    : impl_(std::make_shared<Impl>()) {
  impl_->log = std::move(log);
  impl_->poll = avahi_threaded_poll_new();
  int error = 0;
  if (impl_->poll)
    impl_->client = avahi_client_new(avahi_threaded_poll_get(impl_->poll), AvahiClientFlags(0),
                                     clientCallback, nullptr, &error);
  if (!impl_->client) {
    if (impl_->log) impl_->log(T::kAdvertSkipped);
    return;
  }
  avahi_threaded_poll_start(impl_->poll);
}

AvahiServiceDirectory::~AvahiServiceDirectory() {
  if (impl_->poll) avahi_threaded_poll_stop(impl_->poll);
  if (impl_->client) avahi_client_free(impl_->client);
  if (impl_->poll) avahi_threaded_poll_free(impl_->poll);
  impl_->client = nullptr;
  impl_->poll = nullptr;
}

std::unique_ptr<ServiceAdvertiser> AvahiServiceDirectory::makeAdvertiser() {
  return std::make_unique<AvahiAdvertiser>(impl_);
}

std::shared_ptr<void> AvahiServiceDirectory::browse(const std::string& type, Results results,
                                                    State state) {
  auto b = std::make_shared<Browse>();
  b->impl = impl_;
  b->results = std::move(results);
  b->state = std::move(state);
  if (!impl_->client) {
    b->report();  // nothing to find without the daemon
    return b;
  }
  Impl::Locked lock(*impl_);
  b->browser =
      avahi_service_browser_new(impl_->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.c_str(),
                                nullptr, AvahiLookupFlags(0), Browse::callback, b.get());
  if (b->state)
    b->state(b->browser
                 ? "browsing"
                 : "failed: " + std::string(avahi_strerror(avahi_client_errno(impl_->client))));
  return b;
}

namespace {

// One lookup's answer, filled on the poll thread.
struct Resolution {
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  std::optional<ServiceAddress> address;

  static void callback(AvahiServiceResolver*, AvahiIfIndex iface, AvahiProtocol,
                       AvahiResolverEvent event, const char*, const char*, const char*, const char*,
                       const AvahiAddress* address, uint16_t port, AvahiStringList*,
                       AvahiLookupResultFlags, void* self) {
    auto* me = static_cast<Resolution*>(self);
    std::optional<ServiceAddress> found;
    if (event == AVAHI_RESOLVER_FOUND && address) {
      char text[AVAHI_ADDRESS_STR_MAX] = {};
      avahi_address_snprint(text, sizeof text, address);
      std::string host = text;
      // A link-local IPv6 address is only reachable through its interface.
      char name[IF_NAMESIZE] = {};
      if (address->proto == AVAHI_PROTO_INET6 && host.starts_with("fe80") && iface > 0 &&
          if_indextoname(unsigned(iface), name))
        host += std::string("%") + name;
      found = ServiceAddress{host, port};
    }
    std::lock_guard guard(me->lock);
    if (me->finished) return;
    me->address = found;
    me->finished = true;
    me->done.notify_all();
  }
};

}  // namespace

std::optional<ServiceAddress> AvahiServiceDirectory::resolve(const FoundService& service,
                                                             std::chrono::milliseconds timeout) {
  if (!impl_->client) return std::nullopt;
  auto resolution = std::make_shared<Resolution>();
  AvahiServiceResolver* resolver = nullptr;
  {
    Impl::Locked lock(*impl_);
    resolver = avahi_service_resolver_new(
        impl_->client, service.interfaceIndex < 0 ? AVAHI_IF_UNSPEC : service.interfaceIndex,
        AVAHI_PROTO_UNSPEC,
        service.serviceName.empty() ? service.name.c_str() : service.serviceName.c_str(),
        service.type.c_str(), service.domain.c_str(), AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0),
        Resolution::callback, resolution.get());
  }
  if (!resolver) return std::nullopt;
  std::optional<ServiceAddress> out;
  {
    std::unique_lock guard(resolution->lock);
    resolution->done.wait_for(guard, timeout, [&] { return resolution->finished; });
    // Late answers are ignored from here on.
    resolution->finished = true;
    out = resolution->address;
  }
  Impl::Locked lock(*impl_);
  avahi_service_resolver_free(resolver);
  return out;
}

}  // namespace tavrin

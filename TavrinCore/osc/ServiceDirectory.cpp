#include "TavrinCore/osc/ServiceDirectory.h"

#include <fmt/format.h>

#include <algorithm>

#include "TavrinCore/osc/Texts.h"

namespace tavrin {

namespace T = texts::osc;

class InProcessServiceDirectory::Advertiser : public ServiceAdvertiser {
 public:
  Advertiser(InProcessServiceDirectory& d, uint64_t owner) : d_(d), owner_(owner) {}
  ~Advertiser() override { withdraw(); }
  void advertise(const std::string& name, const std::string& type, uint16_t port) override {
    withdraw();
    std::string chosen;
    {
      std::lock_guard lock(d_.lock_);
      chosen = d_.freeName(name, type);
      d_.entries_.push_back({owner_, {chosen, type, "local", -1, {}}, port});
    }
    if (chosen != name && d_.onLog_) d_.onLog_(fmt::format(T::kAdvertRenamed, name, chosen));
    d_.announce();
  }
  void withdraw() override {
    size_t removed;
    {
      std::lock_guard lock(d_.lock_);
      removed = std::erase_if(d_.entries_, [&](const Entry& e) { return e.owner == owner_; });
    }
    if (removed) d_.announce();
  }

 private:
  InProcessServiceDirectory& d_;
  uint64_t owner_;
};

std::unique_ptr<ServiceAdvertiser> InProcessServiceDirectory::makeAdvertiser() {
  std::lock_guard lock(lock_);
  return std::make_unique<Advertiser>(*this, nextOwner_++);
}

std::string InProcessServiceDirectory::freeName(const std::string& name,
                                                const std::string& type) const {
  auto taken = [&](const std::string& n) {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
      return e.service.name == n && e.service.type == type;
    });
  };
  if (!taken(name)) return name;
  for (int i = 2;; ++i)
    if (auto n = fmt::format("{} ({})", name, i); !taken(n)) return n;
}

std::vector<FoundService> InProcessServiceDirectory::servicesOf(const std::string& type) const {
  std::vector<FoundService> out;
  for (const auto& e : entries_)
    if (e.service.type == type) out.push_back(e.service);
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

void InProcessServiceDirectory::announce() {
  std::vector<std::pair<std::shared_ptr<Browser>, std::vector<FoundService>>> calls;
  {
    std::lock_guard lock(lock_);
    std::erase_if(browsers_, [](const auto& w) { return w.expired(); });
    for (auto& w : browsers_)
      if (auto b = w.lock()) calls.emplace_back(b, servicesOf(b->type));
  }
  for (auto& [b, list] : calls) b->results(list);
}

std::shared_ptr<void> InProcessServiceDirectory::browse(const std::string& type, Results results,
                                                        State state) {
  auto b = std::make_shared<Browser>(Browser{type, std::move(results)});
  std::vector<FoundService> now;
  {
    std::lock_guard lock(lock_);
    browsers_.push_back(b);
    now = servicesOf(type);
  }
  if (state) state("browsing");
  b->results(now);
  return b;
}

std::optional<ServiceAddress> InProcessServiceDirectory::resolve(const FoundService& service,
                                                                 std::chrono::milliseconds) {
  std::lock_guard lock(lock_);
  for (const auto& e : entries_)
    if (e.service == service) return ServiceAddress{"127.0.0.1", e.port};
  return std::nullopt;
}

}  // namespace tavrin

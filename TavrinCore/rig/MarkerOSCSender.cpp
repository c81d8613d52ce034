#include "TavrinCore/rig/MarkerOSCSender.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace tavrin {

std::vector<OSCValue> oscArguments(const std::string& text) {
  std::vector<OSCValue> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    int32_t i = 0;
    const auto* b = word.data();
    const auto* e = b + word.size();
    const char* start = b + (word[0] == '+' ? 1 : 0);
    if (auto r = std::from_chars(start, e, i); r.ec == std::errc() && r.ptr == e && start != e) {
      out.emplace_back(i);
      continue;
    }
    char* stop = nullptr;
    const float f = std::strtof(word.c_str(), &stop);
    if (stop == word.c_str() + word.size() &&
        word.find_first_of("0123456789") != std::string::npos &&
        word.find_first_of("xXpP") == std::string::npos) {
      out.emplace_back(f);
      continue;
    }
    if (word == "true" || word == "T") {
      out.emplace_back(true);
    } else if (word == "false" || word == "F") {
      out.emplace_back(false);
    } else {
      out.emplace_back(word);
    }
  }
  return out;
}

bool MarkerOSCSender::send(const MarkerAction::Osc& action) {
  if (!action.isUsable()) return false;
  const uint16_t port = uint16_t(std::clamp<int64_t>(action.port, 0, 65535));
  const std::string key = action.host + ":" + std::to_string(port);
  auto it = clients_.find(key);
  if (it == clients_.end()) {
    if (clients_.size() >= maxClients) {
      const auto oldest = std::min_element(
          clients_.begin(), clients_.end(),
          [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
      clients_.erase(oldest);
    }
    auto client = std::make_unique<OSCUDPClient>(action.host, port, clock_);
    client->start();
    it = clients_.emplace(key, Client{std::move(client), 0}).first;
  }
  it->second.lastUse = ++uses_;
  it->second.client->send(OSCMessage(action.address, oscArguments(action.arguments)));
  return true;
}

}  // namespace tavrin

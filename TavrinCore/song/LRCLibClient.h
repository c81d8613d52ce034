#pragma once

// The client of LRCLIB's lyrics search: builds the request for a title and
// an artist, runs it through a replaceable fetch, reads the answer into
// records and ranks them for a song. It holds nothing between searches.
//
// `searchNow` blocks while the fetch runs (worker threads and tests);
// `search` runs it on its own thread and hands the outcome to the main queue.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "TavrinCore/platform/HttpClient.h"
#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/MainQueue.h"

namespace tavrin {

struct LRCLibRecord {
  int64_t id = 0;
  std::string trackName;
  std::string artistName;
  std::optional<std::string> albumName;
  std::optional<double> duration;  // seconds
  bool instrumental = false;
  std::optional<std::string> plainLyrics;   // never empty
  std::optional<std::string> syncedLyrics;  // never empty

  bool hasLyrics() const { return plainLyrics.has_value() || syncedLyrics.has_value(); }
  // Synced lyrics that really carry a stamped line with text.
  bool isSynced() const;

  // Throws Error on a missing id or a value of the wrong type.
  static LRCLibRecord decode(const json::Reader& reader);
  // The record as a JSON object, keys in the service's order.
  std::string encodeJSON() const;

  bool operator==(const LRCLibRecord&) const = default;
};

struct LRCLibError {
  enum class Kind { http, network, emptyTitle, unreadable };
  Kind kind = Kind::unreadable;
  int64_t status = 0;   // http
  std::string message;  // network: the transport's own words

  static LRCLibError http(int64_t status) { return {Kind::http, status, {}}; }
  static LRCLibError network(std::string message) { return {Kind::network, 0, std::move(message)}; }
  static LRCLibError emptyTitle() { return {Kind::emptyTitle, 0, {}}; }
  static LRCLibError unreadable() { return {Kind::unreadable, 0, {}}; }

  std::string description() const;
  bool operator==(const LRCLibError&) const = default;
};

// The caller's search was cancelled: not an error to show.
struct LRCLibCancelled {
  bool operator==(const LRCLibCancelled&) const = default;
};

using LRCLibResult = std::variant<std::vector<LRCLibRecord>, LRCLibError, LRCLibCancelled>;

struct LRCLibClient {
  // One HTTP exchange; may throw LRCLibError (passed on unchanged),
  // http::Cancelled, or any other exception (a network failure with its
  // message). Called on the search's own thread.
  using Fetch =
      std::function<http::Response(const http::Request&, const std::atomic<bool>& cancel)>;

  static constexpr const char* kLiveBaseURL = "https://lrclib.net/api";
  static constexpr const char* defaultUserAgent =
      "Pellion/0.1 (a live-performance rig; lyrics lookup)";

  std::string baseURL;
  std::string userAgent;
  Fetch fetch;

  static LRCLibClient live(std::string userAgent);
  // The fetch over libcurl; a body past the limit reads as unreadable.
  static Fetch defaultFetch(http::Limits limits = {});

  http::Request searchRequest(std::string_view title, std::string_view artist) const;
  LRCLibResult searchNow(std::string_view title, std::string_view artist,
                         const std::atomic<bool>& cancel) const;

  // A search running on its own thread. Dropping the handle cancels the
  // search, waits for its thread and drops its outcome unseen.
  class Search {
   public:
    ~Search();
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
    // Asks the transfer to stop; the outcome then arrives as cancelled.
    void cancel();
    // Waits until the outcome has been posted to the main queue.
    void wait();

   private:
    friend struct LRCLibClient;
    struct Shared {
      std::atomic<bool> cancel{false};
      std::atomic<bool> abandoned{false};
    };
    Search() = default;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
  };
  std::unique_ptr<Search> search(std::string title, std::string artist, MainQueue& queue,
                                 std::function<void(LRCLibResult)> done) const;

  // Reads a 2xx answer: a JSON array of records. Throws LRCLibError.
  static std::vector<LRCLibRecord> decodeAnswer(std::string_view body);

  // Lyrics first, then nearest duration (to a tenth of a second), then
  // synced, then the service's order.
  static std::vector<LRCLibRecord> ranked(std::vector<LRCLibRecord> records,
                                          std::optional<double> songSeconds);
};

}  // namespace tavrin

#include "TavrinCore/song/LRCLibClient.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "TavrinCore/platform/Text.h"
#include "TavrinCore/song/LRC.h"
#include "TavrinCore/song/Texts.h"

namespace tavrin {

namespace T = texts::song;

namespace {

std::optional<std::string> nonEmptyString(const json::Reader& r, std::string_view key) {
  auto s = r.optString(key);
  if (s && s->empty()) return std::nullopt;
  return s;
}

}  // namespace

bool LRCLibRecord::isSynced() const {
  return syncedLyrics && LRC::parse(*syncedLyrics).isSynced();
}

LRCLibRecord LRCLibRecord::decode(const json::Reader& reader) {
  reader.expectObject();
  LRCLibRecord r;
  r.id = reader.integer("id");
  r.trackName = reader.optString("trackName").value_or("");
  r.artistName = reader.optString("artistName").value_or("");
  r.albumName = reader.optString("albumName");
  r.duration = reader.optNumber("duration");
  r.instrumental = reader.optBoolean("instrumental").value_or(false);
  r.plainLyrics = nonEmptyString(reader, "plainLyrics");
  r.syncedLyrics = nonEmptyString(reader, "syncedLyrics");
  return r;
}

std::string LRCLibRecord::encodeJSON() const {
  nlohmann::ordered_json v = nlohmann::ordered_json::object();
  v["id"] = id;
  v["trackName"] = trackName;
  v["artistName"] = artistName;
  if (albumName) v["albumName"] = *albumName;
  if (duration) v["duration"] = *duration;
  v["instrumental"] = instrumental;
  if (plainLyrics) v["plainLyrics"] = *plainLyrics;
  if (syncedLyrics) v["syncedLyrics"] = *syncedLyrics;
  return v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string LRCLibError::description() const {
  switch (kind) {
    case Kind::http:
      return fmt::format(fmt::runtime(T::kLRCLibHttp), status);
    case Kind::network:
      return message;
    case Kind::emptyTitle:
      return T::kLRCLibEmptyTitle;
    case Kind::unreadable:
      return T::kLRCLibUnreadable;
  }
  return T::kLRCLibUnreadable;
}

LRCLibClient LRCLibClient::live(std::string userAgent) {
  return LRCLibClient{kLiveBaseURL, std::move(userAgent), defaultFetch()};
}

LRCLibClient::Fetch LRCLibClient::defaultFetch(http::Limits limits) {
  return [limits](const http::Request& request, const std::atomic<bool>& cancel) {
    try {
      return http::get(request, limits, cancel);
    } catch (const http::BodyTooLarge&) {
      throw LRCLibError::unreadable();
    }
  };
}

http::Request LRCLibClient::searchRequest(std::string_view title, std::string_view artist) const {
  const std::string_view t = text::trimmed(title);
  const std::string_view a = text::trimmed(artist);
  http::Request request;
  request.url = baseURL;
  if (request.url.empty() || request.url.back() != '/') request.url += '/';
  request.url += "search?";
  if (!a.empty()) {
    request.url += "track_name=" + http::escapeQueryValue(t);
    request.url += "&artist_name=" + http::escapeQueryValue(a);
  } else {
    request.url += "q=" + http::escapeQueryValue(t);
  }
  request.headers = {{"User-Agent", userAgent}, {"Accept", "application/json"}};
  return request;
}

std::vector<LRCLibRecord> LRCLibClient::decodeAnswer(std::string_view body) {
  try {
    const json::Value value = json::parse(body);
    if (!value.is_array()) throw LRCLibError::unreadable();
    std::vector<LRCLibRecord> records;
    records.reserve(value.size());
    for (const json::Reader& item : json::Reader(value).asArray())
      records.push_back(LRCLibRecord::decode(item));
    return records;
  } catch (const LRCLibError&) {
    throw;
  } catch (const std::exception&) {
    // Any syntax, type or range fault of the answer reads the same to the
    // band: the search failed, try again.
    throw LRCLibError::unreadable();
  }
}

LRCLibResult LRCLibClient::searchNow(std::string_view title, std::string_view artist,
                                     const std::atomic<bool>& cancel) const {
  if (text::trimmed(title).empty()) return LRCLibError::emptyTitle();
  http::Response response;
  try {
    if (cancel.load()) return LRCLibCancelled{};
    response = fetch(searchRequest(title, artist), cancel);
  } catch (const LRCLibError& e) {
    return e;
  } catch (const http::Cancelled&) {
    return LRCLibCancelled{};
  } catch (const std::exception& e) {
    return LRCLibError::network(e.what());
  }
  if (response.status >= 200 && response.status <= 299) {
    try {
      return decodeAnswer(response.body);
    } catch (const LRCLibError& e) {
      return e;
    }
  }
  if (response.status == 404) return std::vector<LRCLibRecord>{};
  return LRCLibError::http(response.status);
}

LRCLibClient::Search::~Search() {
  if (shared_) {
    shared_->abandoned = true;
    shared_->cancel = true;
  }
  if (thread_.joinable()) thread_.join();
}

void LRCLibClient::Search::cancel() {
  shared_->cancel = true;
}

void LRCLibClient::Search::wait() {
  if (thread_.joinable()) thread_.join();
}

std::unique_ptr<LRCLibClient::Search> LRCLibClient::search(
    std::string title, std::string artist, MainQueue& queue,
    std::function<void(LRCLibResult)> done) const {
  std::unique_ptr<Search> handle(new Search());
  handle->shared_ = std::make_shared<Search::Shared>();
  handle->thread_ =
      std::thread([client = *this, title = std::move(title), artist = std::move(artist), &queue,
                   done = std::move(done), shared = handle->shared_]() mutable {
        LRCLibResult result = client.searchNow(title, artist, shared->cancel);
        // The queue outlives the handle (the handle's owner lives on the main
        // thread and the queue with the application), so posting is safe; the
        // job itself checks whether anyone still waits for the outcome.
        if (shared->abandoned) return;
        queue.post([shared, done = std::move(done), result = std::move(result)]() mutable {
          if (!shared->abandoned) done(std::move(result));
        });
      });
  return handle;
}

std::vector<LRCLibRecord> LRCLibClient::ranked(std::vector<LRCLibRecord> records,
                                               std::optional<double> songSeconds) {
  struct Key {
    bool lyrics;
    double distance;
    bool synced;
    size_t index;
  };
  std::vector<Key> keys;
  keys.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    double distance = std::numeric_limits<double>::infinity();
    if (r.duration && songSeconds && *songSeconds > 0)
      distance = std::round(std::fabs(*r.duration - *songSeconds) * 10.0) / 10.0;
    // NaN durations would break the order's consistency; they count as unknown.
    if (std::isnan(distance)) distance = std::numeric_limits<double>::infinity();
    keys.push_back({r.hasLyrics(), distance, r.isSynced(), i});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.lyrics != b.lyrics) return a.lyrics;
    if (a.distance != b.distance) return a.distance < b.distance;
    if (a.synced != b.synced) return a.synced;
    return false;
  });
  std::vector<LRCLibRecord> out;
  out.reserve(records.size());
  for (const Key& k : keys) out.push_back(std::move(records[k.index]));
  return out;
}

}  // namespace tavrin

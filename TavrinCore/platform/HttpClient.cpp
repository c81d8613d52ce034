#include "TavrinCore/platform/HttpClient.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

#include "TavrinCore/platform/Texts.h"

namespace tavrin::http {

namespace T = texts::platform;

namespace {

void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

long milliseconds(double seconds) {
  if (!(seconds > 0)) return 1;
  if (seconds > 1e6) return 1000L * 1000 * 1000;
  return std::max(1L, static_cast<long>(std::llround(seconds * 1000.0)));
}

struct Transfer {
  const Limits* limits = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  std::string body;
  bool tooLarge = false;
  bool stalled = false;
  bool cancelled = false;
  std::chrono::steady_clock::time_point lastByte;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  t->lastByte = std::chrono::steady_clock::now();
  if (t->body.size() + n > t->limits->maxBodyBytes) {
    t->tooLarge = true;
    return 0;  // makes libcurl drop the connection
  }
  t->body.append(data, n);
  return n;
}

size_t onHeader(char*, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->lastByte = std::chrono::steady_clock::now();
  return size * count;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->cancel->load(std::memory_order_relaxed)) {
    t->cancelled = true;
    return 1;
  }
  const std::chrono::duration<double> silent = std::chrono::steady_clock::now() - t->lastByte;
  if (silent.count() > t->limits->stallSeconds) {
    t->stalled = true;
    return 1;
  }
  return 0;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

std::string escapeQueryValue(std::string_view value) {
  initialiseOnce();
  if (value.empty()) return {};
  char* escaped = curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size()));
  if (!escaped) throw TransportError(T::kHttpSetupFailed);
  std::string out(escaped);
  curl_free(escaped);
  return out;
}

Response get(const Request& request, const Limits& limits, const std::atomic<bool>& cancel) {
  initialiseOnce();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) throw TransportError(T::kHttpSetupFailed);
  CURL* c = easy.get();

  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    const std::string line = name + ": " + value;
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) throw TransportError(T::kHttpSetupFailed);
    (void)headers.release();
    headers.reset(grown);
  }

  Transfer transfer;
  transfer.limits = &limits;
  transfer.cancel = &cancel;
  transfer.lastByte = std::chrono::steady_clock::now();
  char errorText[CURL_ERROR_SIZE] = {};

  bool ok = true;
  ok &= curl_easy_setopt(c, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_MAXREDIRS, limits.maxRedirects) == CURLE_OK;
  // A redirect may only go to https: an answer that sends the query to plain
  // http would let anyone on the way read and change the lyrics.
  ok &= curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(limits.connectSeconds)) ==
        CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, milliseconds(limits.totalSeconds)) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(limits.maxBodyBytes)) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText) == CURLE_OK;
  if (!ok) throw TransportError(T::kHttpSetupFailed);

  const CURLcode code = curl_easy_perform(c);
  if (transfer.cancelled) throw Cancelled();
  if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) throw BodyTooLarge();
  if (transfer.stalled)
    throw TransportError(fmt::format(fmt::runtime(T::kHttpStalled), limits.stallSeconds));
  if (code != CURLE_OK)
    throw TransportError(errorText[0] ? std::string(errorText) : curl_easy_strerror(code));

  Response response;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(transfer.body);
  return response;
}

}  // namespace tavrin::http

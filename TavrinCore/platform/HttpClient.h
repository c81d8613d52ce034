#pragma once

// One HTTP GET exchange over libcurl, for the few places that talk to a web
// service (the lyrics search). The exchange is guarded the way a show machine
// needs: time-outs for connecting, for a silent server and for the whole
// transfer, a cap on the body so a broken or hostile server cannot fill the
// memory, redirects only to https, TLS verification always on, no cookies.
//
// Blocking: call it from a worker thread, never from the main or a realtime
// thread. Cancellation is read from the flag in libcurl's progress callback.

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TavrinCore/platform/Error.h"

namespace tavrin::http {

struct Limits {
  double connectSeconds = 15;
  double stallSeconds = 15;  // no byte from the server for this long
  double totalSeconds = 60;
  size_t maxBodyBytes = size_t{8} << 20;
  long maxRedirects = 5;
};

struct Request {
  std::string url;
  // Sent in this order after Host. No body.
  std::vector<std::pair<std::string, std::string>> headers;
};

struct Response {
  long status = 0;
  std::string body;
};

// The transfer failed (no connection, time-out, TLS, refused redirect...);
// the message is the transport's own.
class TransportError : public Error {
 public:
  using Error::Error;
};

// The body passed Limits::maxBodyBytes; the transfer was dropped.
class BodyTooLarge : public std::exception {
 public:
  const char* what() const noexcept override { return "body too large"; }
};

// The cancel flag was raised while the transfer ran.
class Cancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};

// Percent-encodes a text for a URL query value (every byte but letters,
// digits and "-._~").
std::string escapeQueryValue(std::string_view value);

// Throws TransportError, BodyTooLarge or Cancelled.
Response get(const Request& request, const Limits& limits, const std::atomic<bool>& cancel);

}  // namespace tavrin::http

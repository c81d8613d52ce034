#include <gtest/gtest.h>

#include "LocalHttpServer.h"
#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/song/LRCLibClient.h"

namespace tavrin {

using test::LocalHttpServer;

namespace {

http::Limits smallLimits() {
  http::Limits l;
  l.connectSeconds = 10;
  l.stallSeconds = 10;
  l.totalSeconds = 30;
  return l;
}

LRCLibClient clientOf(const LocalHttpServer& server, http::Limits limits = smallLimits()) {
  return LRCLibClient{server.base(), LRCLibClient::defaultUserAgent,
                      LRCLibClient::defaultFetch(limits)};
}

LRCLibResult searchOnce(const LRCLibClient& client, std::string_view title,
                        std::string_view artist = "") {
  std::atomic<bool> cancel{false};
  return client.searchNow(title, artist, cancel);
}

std::string describe(const LRCLibResult& r) {
  if (auto* records = std::get_if<std::vector<LRCLibRecord>>(&r))
    return std::to_string(records->size()) + " records";
  if (auto* e = std::get_if<LRCLibError>(&r)) return e->description();
  return "cancelled";
}

const std::string kUnreadable = "LRCLIB's answer could not be read.";

}  // namespace

TEST(LRCLibClient, SendsExactlyTheRequest) {
  struct Case {
    const char* name;
    const char* title;
    const char* artist;
    const char* requestLine;
  };
  const Case cases[] = {
      {"title only, blank artist", "  Hello ", " ", "GET /api/search?q=Hello HTTP/1.1"},
      {"title and artist", "Hello", "The Band",
       "GET /api/search?track_name=Hello&artist_name=The%20Band HTTP/1.1"},
      {"reserved characters", "A & B #1 / 2", "AC/DC",
       "GET /api/search?track_name=A%20%26%20B%20%231%20%2F%202&artist_name=AC%2FDC HTTP/1.1"},
      {"UTF-8", "\xC3\x89t\xC3\xA9\n", "", "GET /api/search?q=%C3%89t%C3%A9 HTTP/1.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalHttpServer server(
        [](int fd, const std::string&) { LocalHttpServer::respond(fd, 200, "[]"); });
    const auto result = searchOnce(clientOf(server), c.title, c.artist);
    EXPECT_EQ(describe(result), "0 records");
    const auto heads = server.heads();
    ASSERT_EQ(heads.size(), 1u);
    const std::string expected = std::string(c.requestLine) +
                                 "\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                                 "\r\nUser-Agent: Pellion/0.1 (a live-performance rig; lyrics "
                                 "lookup)\r\nAccept: application/json\r\n\r\n";
    EXPECT_EQ(heads[0], expected);
  }
}

TEST(LRCLibClient, Outcomes) {
  const std::string record =
      R"({"id":7,"trackName":"Song","artistName":"Band","albumName":null,"duration":200.5,)"
      R"("instrumental":false,"plainLyrics":"la","syncedLyrics":"[00:01.00]la","extra":[1]})";
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string outcome;
  };
  const Case cases[] = {
      {"records", 200, "[" + record + "," + R"({"id":8})" + "]", "2 records"},
      {"empty array", 200, "[]", "0 records"},
      {"not found is no records", 404, "nothing", "0 records"},
      {"server error", 500, "[]", "LRCLIB answered with HTTP 500."},
      {"other status", 302, "", "LRCLIB answered with HTTP 302."},
      {"object, not array", 200, "{}", kUnreadable},
      {"truncated", 200, "[" + record.substr(0, 40), kUnreadable},
      {"record without id", 200, R"([{"trackName":"x"}])", kUnreadable},
      {"fractional id", 200, R"([{"id":1.5}])", kUnreadable},
      {"number for a string", 200, R"([{"id":1,"trackName":5}])", kUnreadable},
      {"string for a bool", 200, R"([{"id":1,"instrumental":"no"}])", kUnreadable},
      {"record not an object", 200, "[1]", kUnreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalHttpServer server(
        [&](int fd, const std::string&) { LocalHttpServer::respond(fd, c.status, c.body); });
    EXPECT_EQ(describe(searchOnce(clientOf(server), "Song", "Band")), c.outcome);
  }
}

TEST(LRCLibClient, ReadsRecords) {
  const auto records = LRCLibClient::decodeAnswer(
      R"([{"id":7,"trackName":"Song","artistName":"Band","albumName":"LP","duration":200.5,)"
      R"("instrumental":true,"plainLyrics":"la","syncedLyrics":"[00:01.00]la"},)"
      R"({"id":8,"trackName":null,"plainLyrics":"","syncedLyrics":""},)"
      R"({"id":9,"syncedLyrics":"[00:01.00]\n[00:02.00]"}])");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], (LRCLibRecord{7, "Song", "Band", "LP", 200.5, true, "la", "[00:01.00]la"}));
  EXPECT_TRUE(records[0].isSynced());
  EXPECT_EQ(records[1], (LRCLibRecord{8, "", "", {}, {}, false, {}, {}}));
  EXPECT_FALSE(records[1].hasLyrics());
  EXPECT_TRUE(records[2].hasLyrics());
  EXPECT_FALSE(records[2].isSynced());  // bare stamps carry no lyrics
  EXPECT_EQ(records[0].encodeJSON(),
            R"({"id":7,"trackName":"Song","artistName":"Band","albumName":"LP","duration":200.5,)"
            R"("instrumental":true,"plainLyrics":"la","syncedLyrics":"[00:01.00]la"})");
  EXPECT_EQ(records[1].encodeJSON(),
            R"({"id":8,"trackName":"","artistName":"","instrumental":false})");
}

TEST(LRCLibClient, BlankTitleMakesNoConnection) {
  LocalHttpServer server(
      [](int fd, const std::string&) { LocalHttpServer::respond(fd, 200, "[]"); });
  for (const char* title : {"", "  ", "\n\t"}) {
    SCOPED_TRACE(title);
    EXPECT_EQ(describe(searchOnce(clientOf(server), title, "Band")), "Type a title to search for.");
  }
  bool called = false;
  LRCLibClient replaced{"http://127.0.0.1:9/api", "ua",
                        [&](const http::Request&, const std::atomic<bool>&) {
                          called = true;
                          return http::Response{200, "[]"};
                        }};
  EXPECT_EQ(describe(searchOnce(replaced, " ")), "Type a title to search for.");
  EXPECT_FALSE(called);
  EXPECT_EQ(server.connections(), 0);
}

TEST(LRCLibClient, HugeBodiesAreDroppedEarly) {
  constexpr size_t kHundredMB = size_t{100} << 20;
  struct Case {
    const char* name;
    bool announceLength;
  };
  for (const Case c : {Case{"announced length", true}, Case{"length unknown", false}}) {
    SCOPED_TRACE(c.name);
    std::atomic<size_t> sent{0};
    {
      LocalHttpServer server([&](int fd, const std::string&) {
        std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
        if (c.announceLength) head += "Content-Length: " + std::to_string(kHundredMB) + "\r\n";
        head += "\r\n[";
        if (!LocalHttpServer::sendAll(fd, head)) return;
        const std::string chunk(64 * 1024, ' ');
        for (size_t total = 0; total < kHundredMB; total += chunk.size()) {
          if (!LocalHttpServer::sendAll(fd, chunk)) return;
          sent += chunk.size();
        }
      });
      EXPECT_EQ(describe(searchOnce(clientOf(server), "Song")), kUnreadable);
    }  // the server's thread has ended: the client dropped the connection
    EXPECT_LT(sent.load(), kHundredMB / 2);
  }
}

TEST(LRCLibClient, TransportFailures) {
  struct Case {
    const char* name;
    http::Limits limits;
    std::function<void(int, int)> handler;  // fd, port
    std::string messageStart;               // the transport's own words
  };
  http::Limits stall = smallLimits();
  stall.stallSeconds = 0.2;
  http::Limits total = smallLimits();
  total.totalSeconds = 0.3;
  const Case cases[] = {
      {"server stalls after the headers", stall,
       [](int fd, int) {
         LocalHttpServer::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n[");
         LocalHttpServer::waitForClose(fd);
       },
       "The server sent nothing for 0.2 seconds."},
      {"server trickles past the overall limit", total,
       [](int fd, int) {
         LocalHttpServer::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
         for (int i = 0; i < 3000; ++i) {
           if (!LocalHttpServer::sendAll(fd, " ")) return;
           if (LocalHttpServer::closedWithin(fd, 10)) return;
         }
       },
       "Operation timed out"},
      {"redirect to plain http", smallLimits(),
       [](int fd, int port) {
         LocalHttpServer::respond(
             fd, 302, "", "Location: http://127.0.0.1:" + std::to_string(port) + "/elsewhere\r\n");
       },
       "Protocol \"http\" not supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int port = 0;
    LocalHttpServer server([&](int fd, const std::string&) { c.handler(fd, port); });
    port = server.port();
    const auto result = searchOnce(clientOf(server, c.limits), "Song");
    const auto* error = std::get_if<LRCLibError>(&result);
    ASSERT_TRUE(error) << describe(result);
    EXPECT_EQ(error->kind, LRCLibError::Kind::network);
    EXPECT_FALSE(error->message.empty());
    EXPECT_EQ(error->message.substr(0, c.messageStart.size()), c.messageStart);
    EXPECT_EQ(server.heads().size(), 1u);  // nothing was followed or retried
  }
  // Nobody listening.
  int closedPort = 0;
  {
    LocalHttpServer gone([](int, const std::string&) {});
    closedPort = gone.port();
  }
  LRCLibClient nobody{"http://127.0.0.1:" + std::to_string(closedPort) + "/api", "ua",
                      LRCLibClient::defaultFetch(smallLimits())};
  const auto result = searchOnce(nobody, "Song");
  ASSERT_TRUE(std::holds_alternative<LRCLibError>(result));
  EXPECT_EQ(std::get<LRCLibError>(result).kind, LRCLibError::Kind::network);
}

TEST(LRCLibClient, CancellationIsItsOwnOutcome) {
  std::atomic<bool> cancel{false};
  LocalHttpServer server([&](int fd, const std::string&) {
    LocalHttpServer::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n[");
    cancel = true;  // the request is in flight: the caller gives up now
    LocalHttpServer::waitForClose(fd);
  });
  const auto result = clientOf(server).searchNow("Song", "", cancel);
  EXPECT_TRUE(std::holds_alternative<LRCLibCancelled>(result)) << describe(result);

  // Through the main queue: the outcome arrives only when the queue runs.
  ManualHostClock clock;
  MainQueue queue(clock);
  LocalHttpServer answering(
      [](int fd, const std::string&) { LocalHttpServer::respond(fd, 200, R"([{"id":1}])"); });
  std::optional<LRCLibResult> outcome;
  auto search = clientOf(answering).search("Song", "", queue, [&](LRCLibResult r) { outcome = r; });
  search->wait();
  EXPECT_FALSE(outcome);
  queue.runDue();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(describe(*outcome), "1 records");

  // A dropped handle never reports.
  std::optional<LRCLibResult> late;
  clientOf(answering).search("Song", "", queue, [&](LRCLibResult r) { late = r; }).reset();
  queue.runDue();
  EXPECT_FALSE(late);
}

TEST(LRCLibClient, Ranking) {
  auto rec = [](int64_t id, std::optional<double> duration, bool lyrics, bool synced) {
    LRCLibRecord r;
    r.id = id;
    r.duration = duration;
    if (lyrics) r.plainLyrics = "la";
    if (synced) r.syncedLyrics = "[00:01.00]la";
    return r;
  };
  struct Case {
    const char* name;
    std::vector<LRCLibRecord> records;
    std::optional<double> songSeconds;
    std::vector<int64_t> order;
  };
  const Case cases[] = {
      {"equal tenths keep input order",
       {rec(1, 201.04, true, false), rec(2, 199, true, false), rec(3, {}, true, false)},
       200.0,
       {1, 2, 3}},
      {"synced wins at equal distance",
       {rec(1, 201.04, true, false), rec(2, 199, true, true), rec(3, {}, true, false)},
       200.0,
       {2, 1, 3}},
      {"nearer wins over synced",
       {rec(1, 203, true, true), rec(2, 200.04, true, false)},
       200.0,
       {2, 1}},
      {"lyrics beat a closer duration",
       {rec(1, 200, false, false), rec(2, 300, true, false)},
       200.0,
       {2, 1}},
      {"no song length",
       {rec(1, 200, true, false), rec(2, 10, false, false), rec(3, 5, true, true)},
       std::nullopt,
       {3, 1, 2}},
      {"zero song length", {rec(1, 200, true, false), rec(2, 201, true, true)}, 0.0, {2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ranked = LRCLibClient::ranked(c.records, c.songSeconds);
    std::vector<int64_t> ids;
    for (const auto& r : ranked) ids.push_back(r.id);
    EXPECT_EQ(ids, c.order);
  }
}

}  // namespace tavrin

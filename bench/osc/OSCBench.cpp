// The OSC codec, the ping turnaround and the blob build against their
// references: liblo's serialiser, a bare Asio echo, and zlib alone.
#include <benchmark/benchmark.h>
#include <lo/lo.h>
#include <zlib.h>

#include <asio.hpp>
#include <random>
#include <thread>

#include "TavrinCore/osc/OSCPacket.h"
#include "TavrinCore/platform/Base64.h"
#include "TavrinCore/rig/RigServer.h"
#include "TavrinCore/rig/wire/RigClock.h"
#include "TavrinCore/rig/wire/ScoreBlob.h"

using namespace tavrin;

namespace {

OSCMessage clockMessage() {
  RigClock c;
  c.generation = 12;
  c.isPlaying = true;
  c.anchorSeconds = 83.25;
  c.anchorHostNs = 123456789012;
  c.crossfade = RigClock::Crossfade{1, 2.5, 99, 4, false};
  return c.oscMessage();
}

OSCMessage chunkMessage() {
  std::string bytes(1200, '\0');
  std::mt19937 rng(1);
  for (auto& b : bytes) b = char(rng());
  ScoreBlob blob = ScoreBlob::fromCompressed(bytes, 5000);
  return blob.message(Uuid::random(), 0);
}

lo_message toLiblo(const OSCMessage& m) {
  lo_message lm = lo_message_new();
  for (const auto& a : m.arguments) {
    switch (a.kind()) {
      case OSCValue::Kind::int32:
        lo_message_add_int32(lm, int32_t(*a.intValue()));
        break;
      case OSCValue::Kind::int64:
        lo_message_add_int64(lm, *a.intValue());
        break;
      case OSCValue::Kind::double_:
        lo_message_add_double(lm, *a.doubleValue());
        break;
      case OSCValue::Kind::float32:
        lo_message_add_float(lm, float(*a.doubleValue()));
        break;
      case OSCValue::Kind::string:
        lo_message_add_string(lm, a.stringValue()->c_str());
        break;
      case OSCValue::Kind::boolean:
        if (*a.boolValue())
          lo_message_add_true(lm);
        else
          lo_message_add_false(lm);
        break;
      case OSCValue::Kind::blob: {
        lo_blob b = lo_blob_new(int32_t(a.blobValue()->size()), a.blobValue()->data());
        lo_message_add_blob(lm, b);
        lo_blob_free(b);
        break;
      }
      default:
        lo_message_add_nil(lm);
        break;
    }
  }
  return lm;
}

void OursEncode(benchmark::State& state, OSCMessage m) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    m.encodeInto(out);
    benchmark::DoNotOptimize(out.data());
  }
}

void LibloEncode(benchmark::State& state, OSCMessage m) {
  lo_message lm = toLiblo(m);
  std::vector<char> buffer(lo_message_length(lm, m.address.c_str()));
  for (auto _ : state) {
    size_t size = buffer.size();
    benchmark::DoNotOptimize(lo_message_serialise(lm, m.address.c_str(), buffer.data(), &size));
  }
  lo_message_free(lm);
}

void OursDecode(benchmark::State& state, OSCMessage m) {
  const std::string bytes = m.encode();
  for (auto _ : state) benchmark::DoNotOptimize(OSCPacket::decode(bytes));
}

void LibloDecode(benchmark::State& state, OSCMessage m) {
  const std::string bytes = m.encode();
  for (auto _ : state) {
    int result = 0;
    lo_message lm = lo_message_deserialise(const_cast<char*>(bytes.data()), bytes.size(), &result);
    benchmark::DoNotOptimize(lm);
    lo_message_free(lm);
  }
}

BENCHMARK_CAPTURE(OursEncode, clock36, clockMessage());
BENCHMARK_CAPTURE(LibloEncode, clock36, clockMessage());
BENCHMARK_CAPTURE(OursEncode, chunk1200, chunkMessage());
BENCHMARK_CAPTURE(LibloEncode, chunk1200, chunkMessage());
BENCHMARK_CAPTURE(OursDecode, clock36, clockMessage());
BENCHMARK_CAPTURE(LibloDecode, clock36, clockMessage());
BENCHMARK_CAPTURE(OursDecode, chunk1200, chunkMessage());
BENCHMARK_CAPTURE(LibloDecode, chunk1200, chunkMessage());

// A satellite's view of the round trip: one ping out, one pong back, over
// loopback.
void pingLoop(benchmark::State& state, uint16_t port, const std::function<void()>& between) {
  asio::io_context io;
  asio::ip::udp::socket s(io, {asio::ip::make_address("127.0.0.1"), 0});
  const asio::ip::udp::endpoint to(asio::ip::make_address("127.0.0.1"), port);
  const std::string ping = OSCMessage("/tavrin/ping", {int64_t(1)}).encode();
  char buffer[512];
  int n = 0;
  for (auto _ : state) {
    s.send_to(asio::buffer(ping), to);
    asio::ip::udp::endpoint from;
    s.receive_from(asio::buffer(buffer), from);
    if (++n % 256 == 0) {
      state.PauseTiming();
      between();
      state.ResumeTiming();
    }
  }
}

void RigPingPong(benchmark::State& state) {
  MainQueue main(SystemHostClock::shared());
  RigServer server("Bench", main);
  server.transport().setBindAddress("127.0.0.1");
  server.start(0, false);
  // The bookkeeping of each ping waits on the main queue; run it now and then.
  pingLoop(state, *server.port(), [&] { main.runDue(); });
  server.stop();
}

void BareAsioEcho(benchmark::State& state) {
  asio::io_context io;
  asio::ip::udp::socket echo(io, {asio::ip::make_address("127.0.0.1"), 0});
  std::array<char, 65536> buffer;
  asio::ip::udp::endpoint from;
  std::function<void()> receive = [&] {
    echo.async_receive_from(asio::buffer(buffer), from, [&](std::error_code ec, size_t n) {
      if (ec) return;
      // The same answer the rig builds: decode, reply with a pong.
      std::error_code e2;
      echo.send_to(asio::buffer(buffer.data(), n), from, 0, e2);
      receive();
    });
  };
  receive();
  std::thread t([&] { io.run(); });
  pingLoop(state, echo.local_endpoint().port(), [] {});
  io.stop();
  t.join();
}

BENCHMARK(RigPingPong)->UseRealTime();
BENCHMARK(BareAsioEcho)->UseRealTime();

std::string pdfBundleJson() {
  // A 5 MB PDF: streams of compressed-looking bytes with some text between.
  std::string pdf;
  std::mt19937 rng(7);
  while (pdf.size() < 5'000'000) {
    pdf += "stream\n";
    for (int i = 0; i < 4000; ++i) pdf.push_back(char(rng()));
    pdf += "\nendstream\nendobj\n12 0 obj << /Type /Page /Parent 2 0 R >>\n";
  }
  return "{\"data\":\"" + base64::encode(pdf) + "\",\"map\":{\"pages\":[]}}";
}

void BlobBuild(benchmark::State& state) {
  const std::string json = pdfBundleJson();
  for (auto _ : state) benchmark::DoNotOptimize(ScoreBlob::fromJson(json));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(json.size()));
}

void ZlibDeflateAlone(benchmark::State& state) {
  const std::string json = pdfBundleJson();
  std::string out(compressBound(uLong(json.size())), '\0');
  for (auto _ : state) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(json.data()));
    z.avail_in = uInt(json.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    deflateEnd(&z);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(json.size()));
}

BENCHMARK(BlobBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibDeflateAlone)->Unit(benchmark::kMillisecond);

}  // namespace

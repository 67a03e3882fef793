// serve_head_bench: the cost of reading a request head as a connection receives it. The same
// 15 KiB head (60 fields) read whole, a byte at a time through one Reader (what the server does:
// each call resumes where the last stopped), and a byte at a time parsed again from its first
// byte on every read (what a parser without a reader's state amounts to). All three call the
// same code the same way; only how often it sees each byte differs.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "HttpHead.h"

namespace {

using tokencat::serve::HttpHead;

std::string Head() {
    std::string head = "GET /api/complete?prefix=tcp. HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n";
    for (int i = 0; i < 60; ++i)
        head += "X-Field-" + std::to_string(i) + ": " + std::string(240, 'v') + "\r\n";
    return head + "\r\n";
}

void Whole(benchmark::State& state) {
    const std::string head = Head();
    for (auto _ : state) benchmark::DoNotOptimize(HttpHead::Parse(head).size);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * head.size()));
}

void ByteAtATimeReader(benchmark::State& state) {
    const std::string head = Head();
    for (auto _ : state) {
        HttpHead::Reader reader;
        for (std::size_t end = 1; end <= head.size(); ++end)
            benchmark::DoNotOptimize(reader.Read(std::string_view(head).substr(0, end)).size);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * head.size()));
}

void ByteAtATimeFromTheStart(benchmark::State& state) {
    const std::string head = Head();
    for (auto _ : state) {
        for (std::size_t end = 1; end <= head.size(); ++end)
            benchmark::DoNotOptimize(HttpHead::Parse(std::string_view(head).substr(0, end)).size);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * head.size()));
}

BENCHMARK(Whole);
BENCHMARK(ByteAtATimeReader);
BENCHMARK(ByteAtATimeFromTheStart);

}  // namespace

BENCHMARK_MAIN();

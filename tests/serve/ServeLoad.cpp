// serve_load: many clients typing into tokencat serve at once, on loopback.
//
//   serve_load --port P --tokens FILE [--clients 16] [--seconds 60] [--requests N]
//              [--pid PID] [--warmup S] [--max-growth 0.10] [--goal-p99-ms 5]
//
// FILE is `tokencat --format tsv fields` output (designator, display name, ...). Each client
// takes designators at random and types each one character by character through
// /api/components and /api/complete (every other keystroke case-folded), types the filter
// "DESIGNATOR == 1 && " through /api/analyze a keystroke at a time, looks the designator up
// (/api/token), asks near matches of a typo of it (/api/suggest), and types the first words of its
// display name into /api/search. It stops at the deadline or after N requests. Prints requests,
// errors and p50/p99/max per endpoint and, with --pid, the server's resident memory after the
// warm-up and at the end, and whether each endpoint's p99 met the goal: a figure to report, not
// a check (timings on a shared machine tell of its load, not of a fault). Exits 1 on any error,
// or on memory growth over the bound after the warm-up.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int port = 0;
    std::string tokens;
    int clients = 16;
    double seconds = 60;
    long requests = 0;  // per client; 0: no bound but time
    int pid = 0;
    double warmup = 5;
    double maxGrowth = 0.10;
    double goalP99 = 5.0;
};

struct Token {
    std::string designator;
    std::string name;
};

std::string Encode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if (std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

long ResidentKiB(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

struct Samples {
    std::mutex lock;
    std::map<std::string, std::vector<double>> micros;  // by endpoint
    std::atomic<long> errors{0};
    std::atomic<long> requests{0};
    std::map<std::string, std::pair<double, std::string>> slowest;  // by endpoint: time, query
};

void Client(const Options& options, const std::vector<Token>& tokens, int index,
            Clock::time_point deadline, Samples& samples) {
    httplib::Client client("127.0.0.1", options.port);
    client.set_keep_alive(true);
    client.set_read_timeout(10, 0);
    std::mt19937 random(static_cast<unsigned>(index) * 7919u + 17u);
    std::map<std::string, std::vector<double>> mine;
    std::map<std::string, std::pair<double, std::string>> slowest;
    long sent = 0;
    auto get = [&](const std::string& endpoint, const std::string& query) {
        const auto start = Clock::now();
        const auto answer = client.Get("/api/" + endpoint + "?" + query);
        const double micros =
            std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        ++sent;
        // /api/token and /api/suggest of what the catalogue holds answer 200; anything else is
        // an error here.
        if (!answer || answer->status != 200 || answer->body.empty() || answer->body[0] != '{') {
            if (samples.errors++ < 5)
                std::cerr << "error: " << endpoint << "?" << query << ": "
                          << (answer ? std::to_string(answer->status)
                                     : httplib::to_string(answer.error()))
                          << '\n';
        }
        mine[endpoint].push_back(micros);
        auto& slow = slowest[endpoint];
        if (micros > slow.first) slow = {micros, query};
    };
    auto more = [&] {
        return Clock::now() < deadline && (options.requests == 0 || sent < options.requests);
    };
    while (more()) {
        const Token& token = tokens[random() % tokens.size()];
        const std::string& d = token.designator;
        for (std::size_t i = 1; i <= d.size() && more(); ++i) {
            const std::string prefix = Encode(d.substr(0, i));
            get("components", "prefix=" + prefix + "&limit=20");
            get("complete", "prefix=" + prefix + "&limit=20" + (i % 2 ? "&fold=1" : ""));
        }
        // The page's one request a keystroke: the filter "D == 1 && " analysed as it is typed.
        const std::string filter = d + " == 1 && ";
        for (std::size_t i = 1; i <= filter.size() && more(); ++i)
            get("analyze", "filter=" + Encode(filter.substr(0, i)) + "&limit=20");
        if (!more()) break;
        get("token", "designator=" + Encode(d));
        std::string typo = d;
        if (typo.size() > 3) std::swap(typo[typo.size() - 2], typo[typo.size() - 3]);
        get("suggest", "text=" + Encode(typo) + "&limit=10");
        // The first two words of the display name, typed.
        const std::string& name = token.name;
        std::size_t end = name.find(' ');
        if (end != std::string::npos) end = name.find(' ', end + 1);
        const std::string words = name.substr(0, std::min(end, std::size_t(24)));
        for (std::size_t i = 2; i <= words.size() && more(); i += 1)
            get("search", "q=" + Encode(words.substr(0, i)) + "&limit=20");
    }
    samples.requests += sent;
    const std::lock_guard guard(samples.lock);
    for (auto& [endpoint, values] : mine) {
        auto& all = samples.micros[endpoint];
        all.insert(all.end(), values.begin(), values.end());
    }
    for (const auto& [endpoint, slow] : slowest)
        if (slow.first > samples.slowest[endpoint].first) samples.slowest[endpoint] = slow;
}

double Percentile(std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    const auto at = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
    return sorted[at];
}

bool Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--port")
            options.port = std::stoi(value);
        else if (name == "--tokens")
            options.tokens = value;
        else if (name == "--clients")
            options.clients = std::stoi(value);
        else if (name == "--seconds")
            options.seconds = std::stod(value);
        else if (name == "--requests")
            options.requests = std::stol(value);
        else if (name == "--pid")
            options.pid = std::stoi(value);
        else if (name == "--warmup")
            options.warmup = std::stod(value);
        else if (name == "--max-growth")
            options.maxGrowth = std::stod(value);
        else if (name == "--goal-p99-ms")
            options.goalP99 = std::stod(value);
        else
            return false;
    }
    return argc % 2 == 1 && options.port > 0 && !options.tokens.empty();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::cerr
            << "usage: serve_load --port P --tokens FILE [--clients N] [--seconds S] "
               "[--requests N] [--pid PID] [--warmup S] [--max-growth F] [--goal-p99-ms MS]\n";
        return 2;
    }
    std::vector<Token> tokens;
    std::ifstream in(options.tokens);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0) continue;
        const std::size_t end = line.find('\t', tab + 1);
        tokens.push_back({line.substr(0, tab), line.substr(tab + 1, end - tab - 1)});
    }
    if (tokens.empty()) {
        std::cerr << "serve_load: no tokens in " << options.tokens << '\n';
        return 2;
    }

    Samples samples;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(options.seconds));
    std::vector<std::thread> clients;
    for (int i = 0; i < options.clients; ++i)
        clients.emplace_back(Client, std::cref(options), std::cref(tokens), i, deadline,
                             std::ref(samples));
    long before = -1, peakAfter = -1;
    if (options.pid) {
        std::this_thread::sleep_for(
            std::chrono::duration<double>(std::min(options.warmup, options.seconds)));
        before = ResidentKiB(options.pid);
    }
    for (auto& client : clients) client.join();
    const long after = options.pid ? ResidentKiB(options.pid) : -1;
    (void)peakAfter;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    bool ok = samples.errors == 0;
    std::printf("%d clients, %.1f s, %ld requests (%.0f/s), %ld errors, %zu tokens\n",
                options.clients, elapsed, samples.requests.load(),
                static_cast<double>(samples.requests) / elapsed, samples.errors.load(),
                tokens.size());
    std::printf("%-12s %10s %10s %10s %10s\n", "endpoint", "requests", "p50 ms", "p99 ms",
                "max ms");
    for (auto& [endpoint, values] : samples.micros) {
        std::sort(values.begin(), values.end());
        const double p99 = Percentile(values, 0.99) / 1000;
        std::printf("%-12s %10zu %10.3f %10.3f %10.3f\n", endpoint.c_str(), values.size(),
                    Percentile(values, 0.50) / 1000, p99, values.back() / 1000);
        std::printf("  slowest: %s\n", samples.slowest[endpoint].second.c_str());
        if (p99 > options.goalP99) std::printf("  p99 over the goal of %.1f ms\n", options.goalP99);
    }
    if (options.pid) {
        const double growth =
            before > 0 ? static_cast<double>(after - before) / static_cast<double>(before) : 0;
        std::printf(
            "server memory (RSS): %ld KiB after %.0f s of warm-up, %ld KiB at the end (%+.1f%%)\n",
            before, options.warmup, after, growth * 100);
        if (growth > options.maxGrowth) {
            std::printf("  memory grew over %.0f%%\n", options.maxGrowth * 100);
            ok = false;
        }
    }
    std::printf("%s\n", ok ? "load: passed" : "load: FAILED");
    return ok ? 0 : 1;
}

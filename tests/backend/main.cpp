// twinkell-test-backend: a loopback peer of the backend service for tests. Prints "PORT <n>" as its first
// line.

#include "loopback_server.h"
#include "test_backend.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

using twinkell::testbackend::BackendOptions;
using twinkell::testbackend::PasswordHashStrength;

constexpr const char* usage =
    "usage: twinkell-test-backend [--port N] [--seed N] [--token-lifetime SECONDS] [--start-credits N]\n"
    "                             [--interactive-hash]\n";

// Accepts a whole decimal number or nothing: "80" gives 80, while "80x" and "" give nullopt,
// because parsing has to consume at least one digit and stop at the terminator. A value beyond the
// range of long long is clamped by strtoll, not refused.
std::optional<long long> number(const char* text)
{
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0')
        return std::nullopt;
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    if (sodium_init() < 0) {
        std::fputs("libsodium could not start\n", stderr);
        return 1;
    }

    BackendOptions options;
    // Two 32-bit draws fill the high and low halves of the seed. It is only a default, so a later
    // --seed makes a run repeatable.
    options.seed = (static_cast<std::uint64_t>(randombytes_random()) << 32) | randombytes_random();
    long long port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--interactive-hash") {
            options.limits.hashStrength = PasswordHashStrength::interactive;
            continue;
        }
        // Empty both when no argument follows the flag and when the next one isn't a number;
        // either ends in the usage text.
        const std::optional<long long> value = i + 1 < argc ? number(argv[i + 1]) : std::nullopt;
        if (!value) {
            std::fputs(usage, stderr);
            return 2;
        }
        ++i;
        // The range checks sit in the same chain as the names, so "--port 70000" falls through to
        // the last branch just like an unknown flag and exits with 2.
        if (flag == "--port" && *value >= 0 && *value <= 65535)
            port = *value;
        else if (flag == "--seed")
            options.seed = static_cast<std::uint64_t>(*value);
        else if (flag == "--token-lifetime" && *value > 0)
            options.limits.tokenLifetimeSeconds = *value;
        else if (flag == "--start-credits" && *value >= 0)
            options.limits.startingCredits = *value;
        else {
            std::fputs(usage, stderr);
            return 2;
        }
    }

    boost::asio::io_context io;
    twinkell::testbackend::TestBackend backend(options);
    // Declared after io and backend, so it is destroyed before them, as it was built from
    // references to both. The optional lets construction fail inside the try while the server
    // outlives that block.
    std::optional<twinkell::testbackend::LoopbackServer> server;
    try {
        server.emplace(io, backend, static_cast<unsigned short>(port));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%lld: %s\n", port, error.what());
        return 1;
    }
    backend.setTransport(&*server);

    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&io](const boost::system::error_code&, int) { io.stop(); });

    // Asks the server for its port because --port 0 leaves the choice to the system. The flush
    // matters: stdout to a pipe is buffered, and io.run() blocks until a signal stops it.
    std::printf("PORT %u\n", static_cast<unsigned>(server->port()));
    std::fflush(stdout);
    io.run();
    backend.setTransport(nullptr);
    return 0;
}

#pragma once

#include "http_exchange.h"

#include <boost/asio/io_context.hpp>

#include <memory>

namespace twinkell::testbackend {

class TestBackend;

// The network side of the test backend: one listening socket on 127.0.0.1 that serves plain HTTP
// (REST and control requests) and upgrades the room socket path to WebSocket. Single-threaded: every
// handler runs on the io_context's one thread, so the backend logic needs no locks.
class LoopbackServer final : public SocketTransport
{
public:
    LoopbackServer(boost::asio::io_context& io, TestBackend& backend, unsigned short port);
    ~LoopbackServer() override;

    unsigned short port() const;

    void send(ConnectionId connection, OutgoingFrame frame) override;
    void closeConnection(ConnectionId connection, CloseKind kind) override;
    void deliverHeldReply(std::uint64_t ticket, const HttpReply& reply) override;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

} // namespace twinkell::testbackend

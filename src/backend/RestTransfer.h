#pragma once

#include "BackendErrors.h"

#include "platform/Timers.h"

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QAbstractSocket;

// An HTTP answer, whatever its status. `body` holds at most the request's body limit: a refusal larger than
// that is kept cut short (it is still a refusal).
struct RestAnswer
{
    int status = 0;
    QByteArray body;

    bool operator==(const RestAnswer&) const = default;
};

// How one exchange ended: an answer, or why there is none. `oversized` marks a successful answer whose body
// went past the limit (the failure then says so).
struct RestOutcome
{
    std::optional<RestAnswer> answer;
    std::optional<TransportError> failure;
    bool oversized = false;
};

// One HTTP/1.1 request and its answer on a connection of its own (TLS for https), for the REST client.
//
// Everything a server can make it do is bounded, in memory and in time, because the socket is read on this
// thread through a small buffer: a body is counted as it arrives and refused beyond its limit (from the
// announced length, before anything of it is read), so the rest stays on the server's side of the
// connection; the connection may be silent for at most `idleTimeout`, and in every `progressWindow` at least
// `progressBytes` must go one way or the other, so a server that drips a byte now and then is cut off while a
// slow but working link carries a large body to its end. A redirect is followed only within the origin
// (scheme, host and port) the request was made for, so a bearer token or a password never goes to another
// host.
class RestTransfer final : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray verb;
        QUrl url;
        // Sent as given; Host, Connection and Content-Length are the transfer's own.
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        std::chrono::milliseconds idleTimeout{20000};
        std::chrono::milliseconds progressWindow{60000};
        qint64 progressBytes = 64 * 1024;
        qint64 bodyLimit = 0;
        QNetworkProxy proxy{QNetworkProxy::DefaultProxy};
    };

    using Done = std::function<void(RestOutcome)>;

    static constexpr int maxRedirects = 10;
    // What one read takes from the network at most; also the bound of a status line with its headers.
    static constexpr qint64 readChunkBytes = 64 * 1024;

    // Starts the exchange as a child of `context`. `done` runs exactly once, later on the event loop, unless
    // `context` is destroyed first: then the connection is cut and `done` never runs.
    static void start(Request request, TimerFactory& timers, QObject* context, Done done);

    ~RestTransfer() override;

private:
    enum class Stage {
        statusLine,
        headers,
        sizedBody,
        chunkSize,
        chunkData,
        chunkEnd,
        trailers,
        bodyUntilClose
    };

    RestTransfer(Request request, TimerFactory& timers, QObject* context, Done done);

    void open();
    void sendRequest();
    void readAvailable();
    void parse();
    // The next line of the head (without its line end), once it is all there.
    std::optional<QByteArray> takeLine();
    bool parseStatusLine();
    bool parseHeaders();
    void headersComplete();
    bool takeBody(qint64 available);
    void bodyComplete();
    void closedByServer();
    void socketFailed();
    void redirectTo(const QByteArray& location);
    void rearmIdle();
    void moved(qint64 bytes);
    void startProgressWindow();
    void fail(TransportError error, bool oversized = false);
    void finish(RestOutcome outcome);
    void dropSocket();
    std::optional<QByteArray> header(const QByteArray& lowerName) const;

    Request m_request;
    TimerFactory& m_timers;
    Done m_done;
    // The origin the request was made for; where it currently goes changes with same-origin redirects.
    QUrl m_origin;
    QUrl m_url;
    QByteArray m_verb;
    QByteArray m_body;
    int m_redirects = 0;

    QAbstractSocket* m_socket = nullptr; // a child; replaced for each redirect
    std::unique_ptr<ScheduledCall> m_idle;
    std::unique_ptr<ScheduledCall> m_progressCheck;
    // Bytes sent and received, in all and when the current progress window began.
    qint64 m_moved = 0;
    qint64 m_movedAtWindowStart = 0;

    Stage m_stage = Stage::statusLine;
    QByteArray m_pending; // read, not parsed yet
    int m_status = 0;
    QList<std::pair<QByteArray, QByteArray>> m_responseHeaders; // names lower-cased
    qint64 m_remaining = 0;                                     // of the sized body or the current chunk
    QByteArray m_received;
    bool m_finished = false;
};

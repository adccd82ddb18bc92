#pragma once

#include "platform/Timers.h"
#include "platform/updates/Appcast.h"
#include "platform/updates/UpdateConfiguration.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

// How one check for updates ended.
struct UpdateCheckResult
{
    enum class Outcome { upToDate, updateAvailable, failed };

    Outcome outcome = Outcome::upToDate;
    bool userInitiated = false;
    QString version;  // updateAvailable: the version shown to people
    QString filePath; // updateAvailable: the downloaded file, its signature checked
    QString reason;   // failed: what went wrong, in words for people

    bool operator==(const UpdateCheckResult&) const = default;
};

// Our updater: reads the appcast feed over HTTP(S), picks its newest build, and when that is newer than the
// running version downloads it and checks its Ed25519 signature against the configured public key.
//
// A verified download is recorded beside it (its build version, the feed's signature, its size), so that a
// later check, in this run or after a restart, that finds the same build in the feed uses the file on disk
// instead of fetching it again.
//
// It stops at a verified download. On Linux the distribution's package manager owns the installed files, so
// replacing them is not ours to do: the shell tells the user that a verified update is waiting and where.
//
// Unconfigured (no usable feed or key), it never does anything. Configured, `startIfNeeded()` arms the
// periodic check: the first shortly after start, then one a day. `checkForUpdates()` is the user's own check.
class UpdateService : public QObject
{
    Q_OBJECT

public:
    enum class State { idle, checking, upToDate, updateAvailable, failed };
    Q_ENUM(State)

    struct Options
    {
        // The running version; QCoreApplication::applicationVersion() when empty.
        QString currentVersion;
        // Where verified downloads go; an "updates" folder in the user's cache folder when empty.
        QString downloadFolder;
        // The periodic check's timers; the real ones when null.
        TimerFactory* timers = nullptr;
        std::chrono::milliseconds firstCheckDelay = std::chrono::minutes(1);
        std::chrono::milliseconds checkInterval = std::chrono::hours(24);
        // A transfer that moves no data for this long fails.
        std::chrono::milliseconds transferTimeout = std::chrono::minutes(1);
        // Bounds what one feed or one download may take on disk or in memory.
        qint64 maximumFeedBytes = 4 * 1024 * 1024;
        qint64 maximumDownloadBytes = qint64(1) << 30;
    };

    explicit UpdateService(std::optional<UpdateConfiguration> configuration, QObject* parent = nullptr);
    UpdateService(std::optional<UpdateConfiguration> configuration, Options options, QObject* parent);
    ~UpdateService() override;

    bool isConfigured() const { return m_configuration.has_value(); }
    bool isStarted() const { return m_started; }
    State state() const { return m_state; }
    const std::optional<UpdateCheckResult>& lastResult() const { return m_lastResult; }
    // Whether the check under way (or the last one) was asked for by the person.
    bool isUserCheck() const { return m_checkIsUserInitiated; }
    QString currentVersion() const;
    // Where verified downloads go.
    QString downloadFolder() const { return m_options.downloadFolder; }

    // Arms the periodic check once; later calls, and calls without a configuration, do nothing.
    void startIfNeeded();
    // A check the user asked for: starts the periodic check if needed, then checks now. While a check runs,
    // it joins that one (whose result then counts as the user's).
    void checkForUpdates();

    // The record of the last verified download, in the download folder.
    static constexpr QStringView verifiedRecordName = u"verified-update.json";

Q_SIGNALS:
    void stateChanged(UpdateService::State state);
    void checkFinished(const UpdateCheckResult& result);
    void upToDate(bool userInitiated);
    void updateAvailable(const QString& version, const QString& filePath);
    void failed(const QString& reason);

private:
    // The recorded download of this build when it is still on disk as it was verified.
    std::optional<QString> verifiedFileFor(const AppcastItem& item) const;
    void recordVerified(const AppcastItem& item, const QString& filePath);
    void runScheduledCheck();
    void beginCheck(bool userInitiated);
    void onFeedFinished();
    void download(const AppcastItem& item);
    void onDownloadReadyRead();
    void onDownloadFinished(const AppcastItem& item);
    void finish(UpdateCheckResult result);
    void fail(const QString& reason);
    void discardPartialDownload();
    void setState(State state);
    QNetworkReply* get(const QUrl& url);

    std::optional<UpdateConfiguration> m_configuration;
    Options m_options;
    QNetworkAccessManager*
        m_network; // child of this, so its replies are deleted after our connections are gone
    std::unique_ptr<ScheduledCall> m_nextCheck;
    bool m_started = false;
    bool m_checkIsUserInitiated = false;
    State m_state = State::idle;
    std::optional<UpdateCheckResult> m_lastResult;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QFile> m_partialFile;
    qint64 m_downloadedBytes = 0;
    std::optional<qint64> m_expectedBytes;
    bool m_transferTooLarge = false;
    bool m_writeFailed = false;
};

// The file name a download is stored under: the last segment of its address when that is a plain file name,
// otherwise one made from the version.
QString updateDownloadFileName(const QUrl& url, const QString& version);

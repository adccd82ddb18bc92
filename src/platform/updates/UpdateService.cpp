/*
 * Runs a check for updates as a chain of network callbacks: beginCheck fetches the feed,
 * onFeedFinished picks a build, and download and onDownloadFinished store and verify it. The state
 * stays at checking for the whole chain, so one transfer runs at a time and m_reply, the partial
 * file and the transfer flags can be shared by both stages. A check ends in finish, directly or
 * through fail, which publishes the result. Downloads grow under a ".part" name and get their
 * final name only after the signature check.
 */
#include "platform/updates/UpdateService.h"

#include "platform/updates/UpdateSignature.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// onDownloadFinished cuts this suffix off to get the final name, and verifiedFileFor refuses a
// record whose file name ends in it.
const QString partialSuffix = QStringLiteral(".part");

QString defaultDownloadFolder()
{
    // The application's own cache folder, named once (CacheLocation names the organization and the
    // application, both "Twinkell").
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u'/' +
           QCoreApplication::applicationName() + QStringLiteral("/updates");
}

QString describe(SignatureCheck check)
{
    // The valid case yields an empty text; onDownloadFinished asks for a description only after a
    // failed check.
    switch (check) {
    case SignatureCheck::valid:
        break;
    case SignatureCheck::invalidSignature:
        return QStringLiteral("The update's signature does not match; the download was discarded.");
    case SignatureCheck::malformedSignature:
        return QStringLiteral(
            "The update feed gives no usable signature for the download; it was discarded.");
    case SignatureCheck::malformedPublicKey:
        return QStringLiteral("The configured update key is not a valid Ed25519 public key.");
    }
    return {};
}

} // namespace

QString updateDownloadFileName(const QUrl& url, const QString& version)
{
    const QString last = url.fileName(QUrl::FullyDecoded);
    static const QString unsafe = QStringLiteral("/\\:");
    // A leading dot is refused, which rules out "." and ".." as well as hidden files, and so are
    // path separators, colons and control characters. verifiedFileFor refuses a leading dot too,
    // so the two rules need to stay in step.
    const bool plain =
        !last.isEmpty() && !last.startsWith(u'.') &&
        std::none_of(last.begin(), last.end(), [](QChar c) { return unsafe.contains(c) || c < u' '; });
    if (plain)
        return last;
    // The version comes from the feed and may hold any character, so all but letters, digits, dots
    // and hyphens become underscores: "2.0 beta/1" gives "Twinkell-2.0_beta_1.update".
    QString safeVersion = version;
    for (QChar& c : safeVersion) {
        if (!c.isLetterOrNumber() && c != u'.' && c != u'-')
            c = u'_';
    }
    return QStringLiteral("Twinkell-") + safeVersion + QStringLiteral(".update");
}

UpdateService::UpdateService(std::optional<UpdateConfiguration> configuration, QObject* parent)
    : UpdateService(std::move(configuration), Options{}, parent)
{}

UpdateService::UpdateService(std::optional<UpdateConfiguration> configuration, Options options,
                             QObject* parent)
    : QObject(parent), m_configuration(std::move(configuration)), m_options(std::move(options)),
      m_network(new QNetworkAccessManager(this))
{
    // From here on the other methods use the timers and the folder without testing for null or
    // empty.
    if (!m_options.timers)
        m_options.timers = &QtTimerFactory::shared();
    if (m_options.downloadFolder.isEmpty())
        m_options.downloadFolder = defaultDownloadFolder();
}

UpdateService::~UpdateService()
{
    if (m_reply) {
        // Aborting a reply emits finished, which would run the handlers on an object being
        // destroyed, so the connections are cut first.
        m_reply->disconnect(this);
        m_reply->abort();
    }
    discardPartialDownload();
}

QString UpdateService::currentVersion() const
{
    return m_options.currentVersion.isEmpty() ? QCoreApplication::applicationVersion()
                                              : m_options.currentVersion;
}

void UpdateService::startIfNeeded()
{
    if (!m_configuration || m_started)
        return;
    m_started = true;
    m_nextCheck =
        m_options.timers->schedule(m_options.firstCheckDelay, this, [this] { runScheduledCheck(); });
}

void UpdateService::checkForUpdates()
{
    if (!m_configuration)
        return;
    startIfNeeded();
    beginCheck(true);
}

void UpdateService::runScheduledCheck()
{
    // The next one is counted from this one, whatever this one finds.
    m_nextCheck = m_options.timers->schedule(m_options.checkInterval, this, [this] { runScheduledCheck(); });
    beginCheck(false);
}

// Needs a configuration: checkForUpdates tests for one, and the scheduled path is armed only when
// there is one.
void UpdateService::beginCheck(bool userInitiated)
{
    if (m_state == State::checking) {
        // A joined check can only be raised to a user's check; a scheduled one arriving meanwhile
        // does not lower it.
        m_checkIsUserInitiated = m_checkIsUserInitiated || userInitiated;
        return;
    }
    // Set before the state changes, so a slot on stateChanged that asks isUserCheck() gets the
    // answer for this check.
    m_checkIsUserInitiated = userInitiated;
    setState(State::checking);
    m_reply = get(m_configuration->feedURL);
    m_transferTooLarge = false;
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > m_options.maximumFeedBytes && m_reply) {
            // The flag must be set before the abort, since aborting emits finished and
            // onFeedFinished reads the flag to tell an oversized feed from a network error.
            m_transferTooLarge = true;
            m_reply->abort();
        }
    });
    connect(m_reply, &QNetworkReply::finished, this, &UpdateService::onFeedFinished);
}

QNetworkReply* UpdateService::get(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(m_options.transferTimeout.count()));
    // Qt's default already refuses https-to-http redirects; say so where it matters.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QString(QStringLiteral("Twinkell/") + currentVersion() + QStringLiteral(" (Linux)")));
    return m_network->get(request);
}

void UpdateService::onFeedFinished()
{
    QNetworkReply* reply = m_reply;
    // Cleared before anything else, so m_reply is free for the download that may start below. The
    // reply is deleted later because this runs inside its own signal, and the local pointer stays
    // usable until then.
    m_reply = nullptr;
    reply->deleteLater();
    // Tested ahead of the reply's error, as an aborted reply also reports one and its text would
    // hide the real cause.
    if (m_transferTooLarge) {
        fail(QStringLiteral("The update feed is larger than Twinkell accepts."));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(QStringLiteral("The update feed could not be read: ") + reply->errorString());
        return;
    }
    const QByteArray body = reply->readAll();
    // The reply's address is the one reached after redirects, so relative download links resolve
    // against where the feed was actually served.
    const Decoded<Appcast> appcast = parseAppcast(body, reply->url());
    if (!appcast) {
        fail(QStringLiteral("The update feed is malformed: ") + appcast.error().describe());
        return;
    }
    const std::optional<AppcastItem> newest = newestItem(*appcast);
    // A feed without a usable build counts as up to date, as does an equal or older one: running
    // 1.2 with 1.2.0 in the feed offers nothing.
    if (!newest || compareVersions(newest->version, currentVersion()) <= 0) {
        finish({UpdateCheckResult::Outcome::upToDate, m_checkIsUserInitiated, {}, {}, {}});
        return;
    }
    // The same verified build is still on disk from an earlier check, in this run or before a restart.
    if (const std::optional<QString> verified = verifiedFileFor(*newest)) {
        finish({UpdateCheckResult::Outcome::updateAvailable,
                m_checkIsUserInitiated,
                newest->displayVersion,
                *verified,
                {}});
        return;
    }
    download(*newest);
}

void UpdateService::download(const AppcastItem& item)
{
    // Like the feed: https, or plain http to this machine only (local test feeds). The signature would catch
    // a tampered file either way, but a plain download elsewhere would still tell the network what we fetch.
    const QString scheme = item.url.scheme().toLower();
    if (scheme != u"https" && !(scheme == u"http" && isLoopbackUpdateHost(item.url.host()))) {
        fail(QStringLiteral("The update feed points to an address that cannot be downloaded: ") +
             item.url.toDisplayString());
        return;
    }
    // An announced size over the limit is refused before any file is created; without one, the
    // limit is applied as the bytes arrive.
    if (item.length && *item.length > m_options.maximumDownloadBytes) {
        fail(QStringLiteral("The update is larger than Twinkell accepts."));
        return;
    }
    if (!QDir().mkpath(m_options.downloadFolder)) {
        fail(QStringLiteral("The folder for updates cannot be created: ") + m_options.downloadFolder);
        return;
    }
    const QString finalPath =
        QDir(m_options.downloadFolder).filePath(updateDownloadFileName(item.url, item.displayVersion));
    m_partialFile = std::make_unique<QFile>(finalPath + partialSuffix);
    // Read access is needed because the finished file is mapped for the signature check.
    // Truncating drops whatever an interrupted run left under the same name.
    if (!m_partialFile->open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        // The text is copied first, as resetting destroys the file object that holds it.
        const QString error = m_partialFile->errorString();
        m_partialFile.reset();
        fail(QStringLiteral("The update cannot be saved: ") + error);
        return;
    }
    // These belong to a single transfer and must be reset before the first bytes of the new one
    // are handled.
    m_downloadedBytes = 0;
    m_expectedBytes = item.length;
    m_transferTooLarge = false;
    m_writeFailed = false;
    m_reply = get(item.url);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateService::onDownloadReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, [this, item] { onDownloadFinished(item); });
}

void UpdateService::onDownloadReadyRead()
{
    // Once a limit or a write has failed, later data is ignored, so the first failure is the one
    // reported.
    if (!m_reply || !m_partialFile || m_transferTooLarge || m_writeFailed)
        return;
    const QByteArray chunk = m_reply->readAll();
    m_downloadedBytes += chunk.size();
    // Never more than the feed announced, so a lying server cannot fill the disk.
    if (m_downloadedBytes > m_expectedBytes.value_or(m_options.maximumDownloadBytes))
        m_transferTooLarge = true;
    else if (m_partialFile->write(chunk) != chunk.size())
        m_writeFailed = true;
    // Must stay the last step: aborting emits finished, so onDownloadFinished may already have
    // cleared m_reply and dropped the partial file when this returns. A chunk that passes the
    // limit is never written; with 1000 bytes announced, the one that brings the total to 1001 is
    // dropped.
    if (m_transferTooLarge || m_writeFailed)
        m_reply->abort();
}

void UpdateService::onDownloadFinished(const AppcastItem& item)
{
    // Takes in bytes that arrived without a readyRead of their own. This can still set either
    // failure flag, so the flags are tested afterwards.
    if (m_reply && m_reply->error() == QNetworkReply::NoError)
        onDownloadReadyRead();
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    // Both flags come before the reply's error, because they abort the transfer themselves and the
    // cancellation message would mask them.
    if (m_transferTooLarge) {
        fail(m_expectedBytes ? QStringLiteral("The update is larger than the feed says.")
                             : QStringLiteral("The update is larger than Twinkell accepts."));
        return;
    }
    if (m_writeFailed) {
        fail(QStringLiteral("The update cannot be saved: ") + m_partialFile->errorString());
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(QStringLiteral("The update could not be downloaded: ") + reply->errorString());
        return;
    }
    if (m_expectedBytes && m_downloadedBytes != *m_expectedBytes) {
        fail(QStringLiteral("The update is smaller than the feed says."));
        return;
    }
    // Buffered bytes have to reach the file before its size is taken and it is mapped, or the
    // check could miss the tail.
    if (!m_partialFile->flush()) {
        fail(QStringLiteral("The update cannot be saved: ") + m_partialFile->errorString());
        return;
    }

    // Mapped rather than read, so a large download is not copied into memory to be checked.
    const qint64 size = m_partialFile->size();
    // An empty range cannot be mapped, so an empty file skips the mapping and goes to the
    // signature check as an empty view.
    const uchar* mapped = size > 0 ? m_partialFile->map(0, size) : nullptr;
    if (size > 0 && !mapped) {
        fail(QStringLiteral("The update cannot be read back: ") + m_partialFile->errorString());
        return;
    }
    // The view points into the mapping, which lasts only as long as the QFile, so the file object
    // must stay until the check is done.
    const QByteArrayView contents(reinterpret_cast<const char*>(mapped), size);
    const SignatureCheck check =
        verifyUpdateSignature(contents, item.edSignature, m_configuration->publicKey);
    if (check != SignatureCheck::valid) {
        fail(describe(check));
        return;
    }

    // Both paths are taken before the reset, which closes the file and ends the mapping ahead of
    // the rename.
    const QString partialPath = m_partialFile->fileName();
    const QString finalPath = partialPath.chopped(partialSuffix.size());
    m_partialFile.reset();
    // QFile::rename does not overwrite, so an earlier file of that name has to go first.
    QFile::remove(finalPath);
    if (!QFile::rename(partialPath, finalPath)) {
        // Removed by hand, since m_partialFile is already empty and fail would find nothing to
        // discard.
        QFile::remove(partialPath);
        fail(QStringLiteral("The update cannot be saved under ") + finalPath);
        return;
    }
    // Comes after the rename because the recorded size is read from the file under its final name.
    recordVerified(item, finalPath);
    finish({UpdateCheckResult::Outcome::updateAvailable,
            m_checkIsUserInitiated,
            item.displayVersion,
            finalPath,
            {}});
}

std::optional<QString> UpdateService::verifiedFileFor(const AppcastItem& item) const
{
    QFile file(QDir(m_options.downloadFolder).filePath(verifiedRecordName.toString()));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A damaged record parses to an empty object, so the file name is empty and the build is
    // downloaded again.
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    const QString fileName = record.value(QStringLiteral("file")).toString();
    // A bare name in the folder only: the record cannot point anywhere else.
    if (fileName.isEmpty() || fileName != QFileInfo(fileName).fileName() || fileName.startsWith(u'.') ||
        fileName.endsWith(partialSuffix))
        return std::nullopt;
    // The version is matched as exact text here, so a record for 1.2 does not serve a feed that
    // now says 1.2.0. A record without a size reads as -1, which no file has.
    const QString path = QDir(m_options.downloadFolder).filePath(fileName);
    const QFileInfo info(path);
    // The same build as the feed names now, signed with the same signature, and the file as it was checked.
    if (record.value(QStringLiteral("version")).toString() != item.version ||
        record.value(QStringLiteral("signature")).toString() != item.edSignature ||
        item.edSignature.isEmpty() || !info.isFile() ||
        info.size() != record.value(QStringLiteral("size")).toInteger(-1))
        return std::nullopt;
    return path;
}

void UpdateService::recordVerified(const AppcastItem& item, const QString& filePath)
{
    // There is a single record, so each verified download replaces the one before. The display
    // version is stored but not compared when the record is read.
    const QJsonObject record{{QStringLiteral("version"), item.version},
                             {QStringLiteral("displayVersion"), item.displayVersion},
                             {QStringLiteral("signature"), item.edSignature},
                             {QStringLiteral("file"), QFileInfo(filePath).fileName()},
                             {QStringLiteral("size"), QFileInfo(filePath).size()}};
    // Written whole or not at all; without it the next check only downloads again.
    QSaveFile file(QDir(m_options.downloadFolder).filePath(verifiedRecordName.toString()));
    if (!file.open(QIODevice::WriteOnly))
        return;
    // After cancelWriting, the commit below discards the new text and leaves the previous record
    // in place.
    if (file.write(QJsonDocument(record).toJson(QJsonDocument::Compact)) < 0)
        file.cancelWriting();
    file.commit();
}

// Does nothing once the file has been handed over or dropped, so fail and the destructor can call
// it at any stage.
void UpdateService::discardPartialDownload()
{
    if (!m_partialFile)
        return;
    m_partialFile->remove();
    m_partialFile.reset();
}

void UpdateService::fail(const QString& reason)
{
    // Discarded before the result is announced, so listeners do not find a leftover partial file.
    // Callers have already built the reason, which may quote that file's error text.
    discardPartialDownload();
    finish({UpdateCheckResult::Outcome::failed, m_checkIsUserInitiated, {}, {}, reason});
}

// Stores the result and leaves the checking state before checkFinished and the specific signal go
// out, so a slot sees the new values and may start another check. The result is passed by value,
// which keeps the later signals about this check even if a slot does so.
void UpdateService::finish(UpdateCheckResult result)
{
    m_lastResult = result;
    switch (result.outcome) {
    case UpdateCheckResult::Outcome::upToDate:
        setState(State::upToDate);
        break;
    case UpdateCheckResult::Outcome::updateAvailable:
        setState(State::updateAvailable);
        break;
    case UpdateCheckResult::Outcome::failed:
        setState(State::failed);
        break;
    }
    Q_EMIT checkFinished(result);
    switch (result.outcome) {
    case UpdateCheckResult::Outcome::upToDate:
        Q_EMIT upToDate(result.userInitiated);
        break;
    case UpdateCheckResult::Outcome::updateAvailable:
        Q_EMIT updateAvailable(result.version, result.filePath);
        break;
    case UpdateCheckResult::Outcome::failed:
        Q_EMIT failed(result.reason);
        break;
    }
}

void UpdateService::setState(State state)
{
    // Repeated states are not announced; the new one is stored first, so slots calling state()
    // agree with the signal.
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

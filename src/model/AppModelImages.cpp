// Image bytes for the views (one shared download per image, a bounded memory cache) and custom definitions,
// whose picture form uploads first.
#include "AppModel.h"

#include "DefinitionText.h"

#include <QMetaObject>

namespace {

using ImageCallback = std::function<void(std::optional<QByteArray>)>;

// The context is held weakly, so a view that is destroyed while its picture loads is skipped
// rather than kept alive or called.
struct ImageWaiter
{
    QPointer<QObject> context;
    ImageCallback done;
};

// Each callback is queued on its context's event loop, so it runs after imageData has returned,
// even for a cached picture. The context is checked here, and Qt drops the queued call if the
// context is destroyed before its turn. An empty optional tells the waiter that there is no
// picture.
void answer(const QList<ImageWaiter>& waiters, const std::optional<QByteArray>& bytes)
{
    for (const ImageWaiter& waiter : waiters)
        if (waiter.context)
            QMetaObject::invokeMethod(
                waiter.context, [done = waiter.done, bytes] { done(bytes); }, Qt::QueuedConnection);
}

} // namespace

// One running download and everyone waiting for it.
struct AppModel::ImageLoad
{
    // The value of m_imageSessionGeneration when the download began. clearImageMemory raises that
    // counter, so a smaller number here marks a load of an earlier session.
    quint64 generation = 0;
    BackendCredentials credentials;
    // The REST call's context: deleting it aborts the download.
    QPointer<QObject> request;
    QList<ImageWaiter> waiters;
};

// One running upload of a custom definition's picture.
struct AppModel::ImageUpload
{
    quint64 generation = 0;
    QPointer<QObject> request;
    // Runs once with the upload's outcome; cancelling runs it with a cancellation error.
    std::function<void(const BackendResult<RorazodovImage>&)> finish;
};

// Tries the cache, then a download already running for the same image, then a new download. Three
// views asking for one uncached picture cause one request with three waiters, all answered by
// finishImageLoad.
void AppModel::imageData(const RorazodovImage& image, QObject* context, ImageCallback done)
{
    if (const QByteArray* cached = m_imageCache.object(image.id)) {
        answer({{context, std::move(done)}}, *cached);
        return;
    }
    if (!m_credentials) {
        answer({{context, std::move(done)}}, std::nullopt);
        return;
    }
    // Joining needs the same generation, so a request of this session does not wait on a download
    // begun under an earlier one.
    if (const std::shared_ptr<ImageLoad> running = m_imageLoads.value(image.id);
        running && running->generation == m_imageSessionGeneration) {
        running->waiters.append({context, std::move(done)});
        return;
    }
    auto load = std::make_shared<ImageLoad>();
    load->generation = m_imageSessionGeneration;
    load->credentials = *m_credentials;
    load->waiters.append({context, std::move(done)});
    auto* request = new QObject(this);
    load->request = request;
    // Registered before the request starts, because finishImageLoad finds the waiters through this
    // map and would drop an answer that has no entry.
    m_imageLoads.insert(image.id, load);
    m_backendAPI.imageData(image, load->credentials, request,
                           [this, id = image.id, generation = load->generation,
                            request](const BackendResult<QByteArray>& result) {
                               // The callback belongs to this object, so it is deleted on a later
                               // turn of the event loop and not while its own call is still
                               // running.
                               request->deleteLater();
                               finishImageLoad(id, generation,
                                               result ? std::optional<QByteArray>(result.value())
                                                      : std::nullopt);
                           });
}

// Ends a download once: the entry leaves the map before the waiters are answered, so a waiter that
// asks again after a failure starts a fresh download.
void AppModel::finishImageLoad(const QString& imageID, quint64 generation, std::optional<QByteArray> bytes)
{
    const std::shared_ptr<ImageLoad> load = m_imageLoads.value(imageID);
    if (!load || load->generation != generation)
        return;
    m_imageLoads.remove(imageID);
    // Bytes of an earlier session are dropped, never cached: they may be another pair's picture.
    if (load->generation != m_imageSessionGeneration || m_credentials != load->credentials)
        bytes.reset();
    // The cache owns the new byte array and counts its size as the cost. The waiters get their own
    // shared copy, so they do not depend on the entry staying cached.
    if (bytes)
        m_imageCache.insert(imageID, new QByteArray(*bytes), bytes->size());
    answer(load->waiters, bytes);
}

// Ends the image session. Deleted requests no longer call back, so the waiters and uploads they
// leave behind are answered from here.
void AppModel::clearImageMemory()
{
    // Raised before anything is cancelled, so the finish calls queued below find a different
    // generation and treat their upload as one of an old session.
    ++m_imageSessionGeneration;
    m_imageCache.clear();
    // The map is emptied first and the loop works on the detached copy, so a new load can register
    // under the same image without meeting an old entry.
    const QHash<QString, std::shared_ptr<ImageLoad>> loads = std::exchange(m_imageLoads, {});
    for (const std::shared_ptr<ImageLoad>& load : loads) {
        delete load->request;
        answer(load->waiters, std::nullopt);
    }
    const QHash<QString, std::shared_ptr<ImageUpload>> uploads = std::exchange(m_imageUploads, {});
    for (const std::shared_ptr<ImageUpload>& upload : uploads) {
        delete upload->request;
        QMetaObject::invokeMethod(
            this,
            [finish = upload->finish] {
                finish(TransportError{QNetworkReply::OperationCanceledError, QStringLiteral("Cancelled")});
            },
            Qt::QueuedConnection);
    }
    // Cleared at once, though the cancelled uploads finish later. Each of them works the flag out
    // again from the map, so an upload started meanwhile keeps it set.
    setIsUploadingImage(false);
}

// The emoji form also works offline, since all it needs is an action in the outbox. True means the
// action was queued, not that the server has created the definition. The first check that fails
// shows its toast and ends the call.
bool AppModel::createDefinition(const QString& text, const QString& emoji)
{
    const auto refuse = [this](const QString& message) {
        showToast(message, ToastMessage::Kind::error);
        return false;
    };
    if (!hasRoom()) {
        setSelectedSection(AppSection::pair);
        return refuse(QStringLiteral("Pair with your zuv first"));
    }
    if (spendableCredits() < CoupleDerivation::definitionCost)
        return refuse(QStringLiteral("You need 2 credits"));
    const QString phrase = DefinitionText::cleanPhrase(text);
    const QString trimmedEmoji = emoji.trimmed();
    // Counted by DefinitionText::characters and not by the string's size, which counts UTF-16
    // units and gives 2 for many a single emoji.
    const qsizetype length = DefinitionText::characters(phrase).size();
    if (length < 1 || length > DefinitionText::maxPhraseLength)
        return refuse(QStringLiteral("Keep the phrase between 1 and 48 characters"));
    if (!DefinitionText::isSingleEmoji(trimmedEmoji))
        return refuse(QStringLiteral("Choose exactly one emoji"));
    // A duplicate needs both the same emoji and the same key, so one phrase may exist under two
    // different emoji.
    const QString key = DefinitionText::duplicateKey(phrase);
    for (const RorazodovDefinition& definition : definitions())
        if (definition.emoji == trimmedEmoji && DefinitionText::duplicateKey(definition.text) == key)
            return refuse(QStringLiteral("That zuvmotion already exists"));
    queue(BackendAction::createTemplate(phrase, trimmedEmoji));
    showToast(m_connectionStatus == ConnectionStatus::online ? QStringLiteral("Creating zuvmotion…")
                                                             : QStringLiteral("Creation queued"),
              ToastMessage::Kind::queued);
    return true;
}

// The picture form needs a connection, because the upload must yield an image ID before there is
// an action to queue. The outcome goes to done: true once the definition is queued, false after a
// refusal, a failure or a change of session.
void AppModel::createDefinition(const QString& text, const QByteArray& imageData,
                                const QString& uploadRequestID, QObject* context,
                                std::function<void(bool)> done)
{
    done = boundTo(context, std::move(done));
    const auto refuse = [this, &done](const QString& message) {
        showToast(message, ToastMessage::Kind::error);
        if (done)
            later([done] { done(false); });
    };
    if (!hasRoom()) {
        setSelectedSection(AppSection::pair);
        return refuse(QStringLiteral("Pair with your zuv first"));
    }
    if (m_connectionStatus != ConnectionStatus::online)
        return refuse(QStringLiteral("Connect to upload an image"));
    if (spendableCredits() < CoupleDerivation::definitionCost)
        return refuse(QStringLiteral("You need 2 credits"));
    const QString phrase = DefinitionText::cleanPhrase(text);
    const qsizetype length = DefinitionText::characters(phrase).size();
    if (length < 1 || length > DefinitionText::maxPhraseLength)
        return refuse(QStringLiteral("Keep the phrase between 1 and 48 characters"));
    if (imageData.isEmpty())
        return refuse(QStringLiteral("Choose an image"));
    // One upload runs at a time, and a request ID still in the map is refused so that its entry is
    // not overwritten.
    if (m_isUploadingImage || m_imageUploads.contains(uploadRequestID))
        return refuse(QStringLiteral("An image is already uploading"));

    const quint64 generation = m_imageSessionGeneration;
    // Copied, since m_credentials may change during the upload and the outcome has to be compared
    // with, or discarded under, the ones it began with.
    const BackendCredentials credentials = *m_credentials;
    auto upload = std::make_shared<ImageUpload>();
    upload->generation = generation;
    upload->finish = [this, generation, credentials, phrase, imageData, uploadRequestID,
                      done](const BackendResult<RorazodovImage>& result) {
        // Removes only the entry of its own generation. If an upload of generation 4 is cancelled
        // and the same request ID starts again under 5, the late finish of 4 leaves the new entry
        // and the flag alone.
        const auto complete = [this, generation, uploadRequestID, done](bool queued) {
            const auto found = m_imageUploads.constFind(uploadRequestID);
            if (found != m_imageUploads.cend() && (*found)->generation == generation)
                m_imageUploads.remove(uploadRequestID);
            setIsUploadingImage(!m_imageUploads.isEmpty());
            if (done)
                done(queued);
        };
        const bool sameSession = generation == m_imageSessionGeneration && m_credentials == credentials;
        if (!result) {
            // An error from an earlier session, the cancellation included, says nothing about the
            // present one and is not handled as its failure.
            if (sameSession)
                handleAuthenticatedAPIError(result.error());
            complete(false);
            return;
        }
        const RorazodovImage& image = result.value();
        if (!sameSession) {
            // Signed out or paired anew while uploading: the server should not keep the orphan.
            m_backendAPI.discardImage(image.id, credentials, this, [complete] { complete(false); });
            return;
        }
        // The new picture shows without a download.
        m_imageCache.insert(image.id, new QByteArray(imageData), imageData.size());
        // The action carries the image ID, which rejectAction uses to discard the picture should
        // the server refuse the definition.
        queue(BackendAction::createImageTemplate(phrase, image.id, uploadRequestID));
        showToast(QStringLiteral("Creating zuvmotion…"), ToastMessage::Kind::queued);
        complete(true);
    };
    auto* request = new QObject(this);
    upload->request = request;
    m_imageUploads.insert(uploadRequestID, upload);
    setIsUploadingImage(true);
    m_backendAPI.uploadImage(imageData, uploadRequestID, credentials, request,
                             [request, finish = upload->finish](const BackendResult<RorazodovImage>& result) {
                                 request->deleteLater();
                                 finish(result);
                             });
}

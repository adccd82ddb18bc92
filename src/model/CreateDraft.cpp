#include "model/CreateDraft.h"

#include "media/images/RorazodovImageProcessor.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

QString newUploadRequestID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

CreateForm CreateForm::fresh()
{
    CreateForm form;
    form.imageUploadRequestID = newUploadRequestID();
    return form;
}

void CreateForm::reset()
{
    *this = fresh();
}

CreateForm formWithPreparedImage(CreateForm form, const PreparedImage& prepared, const QString& requestID)
{
    if (prepared.data) {
        form.imageData = prepared.data;
        form.imageUploadRequestID = requestID;
        form.imageError.reset();
    } else {
        form.imageData.reset();
        form.imageError = prepared.error;
    }
    return form;
}

CreateDraft::CreateDraft(QObject* parent) : QObject(parent) {}

void CreateDraft::setForm(const CreateForm& form)
{
    if (form == m_form)
        return;
    m_form = form;
    Q_EMIT changed();
}

void CreateDraft::prepareImage(const QString& filePath)
{
    const quint64 ticket = ++m_preparationTicket;
    setPreparingImage(true);
    auto* watcher = new QFutureWatcher<PreparedImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket] {
        watcher->deleteLater();
        if (ticket != m_preparationTicket)
            return; // a later pick is being prepared; this one is out of date
        m_form = formWithPreparedImage(m_form, watcher->result(), newUploadRequestID());
        m_preparingImage = false;
        Q_EMIT changed();
        Q_EMIT imagePreparationFinished();
    });
    QThreadPool* pool = m_pool ? m_pool : QThreadPool::globalInstance();
    watcher->setFuture(QtConcurrent::run(pool, [filePath] {
        const RorazodovImageResult result = RorazodovImageProcessor::prepare(filePath);
        return result ? PreparedImage{result.value(), {}} : PreparedImage{std::nullopt, result.description()};
    }));
}

void CreateDraft::setPreparingImage(bool preparing)
{
    if (preparing == m_preparingImage)
        return;
    m_preparingImage = preparing;
    Q_EMIT changed();
}

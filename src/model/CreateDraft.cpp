/*
 * Each picked file takes a ticket, a worker turns it into bytes or an error text, and the result
 * is merged into the form as it stands by then, so words typed meanwhile survive. Listeners learn
 * of form and progress changes through one shared signal.
 */
#include "model/CreateDraft.h"

#include "media/images/RorazodovImageProcessor.h"

#include "platform/Background.h"

#include <QUuid>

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
        // The request id stays as it is: without an image there is no upload for it to name.
        form.imageData.reset();
        form.imageError = prepared.error;
    }
    return form;
}

CreateDraft::CreateDraft(QObject* parent) : QObject(parent) {}

void CreateDraft::setForm(const CreateForm& form)
{
    // An equal form emits nothing, so a view that writes back what it has just read cannot start a
    // loop of signals.
    if (form == m_form)
        return;
    m_form = form;
    Q_EMIT changed();
}

void CreateDraft::prepareImage(const QString& filePath)
{
    // After two quick picks the counter is 2, so the result carrying ticket 1 is dropped whichever
    // finishes first.
    const quint64 ticket = ++m_preparationTicket;
    setPreparingImage(true);
    runInBackground(
        this,
        [filePath] {
            const RorazodovImageResult result = RorazodovImageProcessor::prepare(filePath);
            return result ? PreparedImage{result.value(), {}}
                          : PreparedImage{std::nullopt, result.description()};
        },
        [this, ticket](PreparedImage prepared) {
            if (ticket != m_preparationTicket)
                return; // a later pick is being prepared; this one is out of date
            // Form and flag are both set before the single changed(), so no listener sees the new
            // image while the flag still says preparing.
            m_form = formWithPreparedImage(m_form, prepared, newUploadRequestID());
            m_preparingImage = false;
            Q_EMIT changed();
            Q_EMIT imagePreparationFinished();
        },
        m_pool);
}

void CreateDraft::setPreparingImage(bool preparing)
{
    if (preparing == m_preparingImage)
        return;
    m_preparingImage = preparing;
    Q_EMIT changed();
}

#include "model/CreateDraft.h"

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

CreateDraft::CreateDraft(QObject* parent) : QObject(parent) {}

void CreateDraft::setForm(const CreateForm& form)
{
    if (form == m_form)
        return;
    m_form = form;
    Q_EMIT changed();
}

#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QThreadPool;

#include <optional>

// Whether the artwork is an emoji or an image; the raw values are the picker's segment titles.
enum class VisualChoice { emoji, image };

// What the create form holds: the words and the artwork as entered, and the image prepared for upload.
struct CreateForm
{
    QString phrase;
    QString emoji;
    VisualChoice visualChoice = VisualChoice::emoji;
    std::optional<QByteArray> imageData;
    // Names one upload of the prepared image; renewed when an image is prepared and on reset.
    QString imageUploadRequestID;
    std::optional<QString> imageError;

    bool operator==(const CreateForm&) const = default;

    // A new, empty form with a new request id.
    static CreateForm fresh();
    // Every field back to a new form's (a new request id too).
    void reset();
};

// A fresh request id: a random UUID in its 36-character form.
QString newUploadRequestID();

// What preparing a picked picture gave: the bytes to upload, or why the file cannot be used.
struct PreparedImage
{
    std::optional<QByteArray> data;
    QString error;

    bool operator==(const PreparedImage&) const = default;
};

// The form once a preparation has ended: a prepared image replaces the one before, with a new request id;
// a refused file drops any image prepared earlier and says why.
CreateForm formWithPreparedImage(CreateForm form, const PreparedImage& prepared, const QString& requestID);

// The create form as the person left it. The form's view is built anew on every visit and may be given back
// while the popover is closed; what was typed, picked and prepared stays here while the application runs,
// until a creation takes it or the person empties the form. Kept in memory only. A picked picture is prepared
// here, not in the view, so that leaving the section while it is being prepared does not lose it.
class CreateDraft : public QObject
{
    Q_OBJECT

public:
    explicit CreateDraft(QObject* parent = nullptr);

    const CreateForm& form() const { return m_form; }
    void setForm(const CreateForm& form);

    bool isPreparingImage() const { return m_preparingImage; }
    // Prepares the picture in the file off the main thread, into the form; a later pick supersedes an
    // earlier one still being prepared.
    void prepareImage(const QString& filePath);
    // Where pictures are prepared: Qt's shared pool unless one is given (a test holds its own to decide when
    // a preparation ends).
    void setPreparationPool(QThreadPool* pool) { m_pool = pool; }

Q_SIGNALS:
    // The form or whether an image is being prepared changed.
    void changed();
    // A picked picture was prepared or refused (a superseded result says nothing).
    void imagePreparationFinished();

private:
    void setPreparingImage(bool preparing);

    CreateForm m_form = CreateForm::fresh();
    bool m_preparingImage = false;
    quint64 m_preparationTicket = 0;
    QThreadPool* m_pool = nullptr;
};

#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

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

// The create form as the person left it. The form's view is built anew on every visit and may be given back
// while the popover is closed; what was typed, picked and prepared stays here while the application runs,
// until a creation takes it or the person empties the form. Kept in memory only.
class CreateDraft : public QObject
{
    Q_OBJECT

public:
    explicit CreateDraft(QObject* parent = nullptr);

    const CreateForm& form() const { return m_form; }
    void setForm(const CreateForm& form);

Q_SIGNALS:
    void changed();

private:
    CreateForm m_form = CreateForm::fresh();
};

/*
 * Wraps a QSettings INI store in typed readers and writers. A reader fetches the stored variant
 * and checks its type, so a mismatch gives nothing rather than a converted value. The setters
 * share write(), which syncs after the change, as remove() does itself.
 */
#include "platform/UserDefaults.h"

namespace {
const QString organisation = QStringLiteral("Twinkell");
const QString application = QStringLiteral("Twinkell");
} // namespace

UserDefaults::UserDefaults()
    : m_settings(
          std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, organisation, application))
{}

UserDefaults::UserDefaults(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{}

bool UserDefaults::contains(const QString& key) const
{
    return m_settings->contains(key);
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const QVariant value = m_settings->value(key);
    // A missing key comes back as an invalid variant, so this one test covers absence as well as
    // other types.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<bool> UserDefaults::boolean(const QString& key) const
{
    const QVariant value = m_settings->value(key);
    // A flag set earlier through this object can still be held in memory as a real bool.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // The INI format reads every flag back as text.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        // The match is exact: "True" or "1" counts as no flag.
        if (text == u"true")
            return true;
        if (text == u"false")
            return false;
    }
    return std::nullopt;
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    const QVariant value = m_settings->value(key);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

void UserDefaults::setString(const QString& key, const QString& value)
{
    write(key, value);
}

void UserDefaults::setBool(const QString& key, bool value)
{
    write(key, value);
}

void UserDefaults::setData(const QString& key, const QByteArray& value)
{
    write(key, value);
}

void UserDefaults::remove(const QString& key)
{
    m_settings->remove(key);
    m_settings->sync();
}

void UserDefaults::write(const QString& key, const QVariant& value)
{
    // setValue() alone changes only the copy in memory; sync() writes it out.
    m_settings->setValue(key, value);
    m_settings->sync();
}

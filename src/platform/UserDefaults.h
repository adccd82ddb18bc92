#pragma once

#include "domain/preferences/KeyValueStore.h"

#include <QByteArray>
#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

// Per-computer preferences: one INI file in the XDG config folder ("~/.config/Twinkell/Twinkell.ini"), or a
// given file in tests. Keys are flat ("inboxColorScheme-v1"); values are text, flags or bytes. Every write
// goes to disk at once, so a crash right after a change keeps it.
class UserDefaults : public KeyValueStore
{
public:
    // The user's preferences file: organisation and application "Twinkell".
    UserDefaults();
    // Preferences kept in `filePath` (created on the first write).
    explicit UserDefaults(const QString& filePath);

    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    QString filePath() const { return m_settings->fileName(); }

    bool contains(const QString& key) const override;

    // The text stored under `key`; nothing when the key is missing or holds bytes.
    std::optional<QString> string(const QString& key) const override;
    // The flag stored under `key` ("true" or "false" as the file writes it); nothing when missing or not a
    // flag.
    std::optional<bool> boolean(const QString& key) const override;
    // The bytes stored under `key`; nothing when missing or stored as text.
    std::optional<QByteArray> data(const QString& key) const override;

    void setString(const QString& key, const QString& value) override;
    void setBool(const QString& key, bool value) override;
    void setData(const QString& key, const QByteArray& value) override;
    void remove(const QString& key) override;

private:
    void write(const QString& key, const QVariant& value);

    std::unique_ptr<QSettings> m_settings;
};

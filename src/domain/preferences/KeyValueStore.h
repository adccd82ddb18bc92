#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

#include <optional>

// A flat store of per-computer preferences: text, flags and bytes under string keys. The preference rules
// take one so they stay free of where the values live (the user's preferences file in the app, memory in
// tests). A value is typed: asking for text under a key that holds bytes, or the other way round, gives
// nothing.
class KeyValueStore
{
public:
    virtual ~KeyValueStore() = default;

    virtual bool contains(const QString& key) const = 0;
    virtual std::optional<QString> string(const QString& key) const = 0;
    virtual std::optional<bool> boolean(const QString& key) const = 0;
    virtual std::optional<QByteArray> data(const QString& key) const = 0;

    virtual void setString(const QString& key, const QString& value) = 0;
    virtual void setBool(const QString& key, bool value) = 0;
    virtual void setData(const QString& key, const QByteArray& value) = 0;
    virtual void remove(const QString& key) = 0;

protected:
    KeyValueStore() = default;
    KeyValueStore(const KeyValueStore&) = default;
    KeyValueStore& operator=(const KeyValueStore&) = default;
};

// Preferences that live only as long as the object: for tests, and for code that wants the rules without a
// file.
class MemoryKeyValueStore final : public KeyValueStore
{
public:
    bool contains(const QString& key) const override;
    std::optional<QString> string(const QString& key) const override;
    std::optional<bool> boolean(const QString& key) const override;
    std::optional<QByteArray> data(const QString& key) const override;

    void setString(const QString& key, const QString& value) override;
    void setBool(const QString& key, bool value) override;
    void setData(const QString& key, const QByteArray& value) override;
    void remove(const QString& key) override;

private:
    QHash<QString, QVariant> m_values;
};

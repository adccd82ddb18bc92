/*
 * Holds preferences in one hash of variants. Setters replace both value and type, and the typed
 * getters share one lookup that answers only for the exact type.
 */
#include "KeyValueStore.h"

namespace {

template <class T> std::optional<T> typed(const QHash<QString, QVariant>& values, const QString& key)
{
    const auto it = values.constFind(key);
    // Compares type ids because `QVariant` would otherwise convert: a stored `true` could be read
    // as the text "true".
    if (it == values.cend() || it->typeId() != QMetaType::fromType<T>().id())
        return std::nullopt;
    return it->value<T>();
}

} // namespace

bool MemoryKeyValueStore::contains(const QString& key) const
{
    // Ignores the type, so this can be true while `string` gives nothing for the same key.
    return m_values.contains(key);
}

std::optional<QString> MemoryKeyValueStore::string(const QString& key) const
{
    return typed<QString>(m_values, key);
}

std::optional<bool> MemoryKeyValueStore::boolean(const QString& key) const
{
    return typed<bool>(m_values, key);
}

std::optional<QByteArray> MemoryKeyValueStore::data(const QString& key) const
{
    return typed<QByteArray>(m_values, key);
}

void MemoryKeyValueStore::setString(const QString& key, const QString& value)
{
    m_values.insert(key, value);
}

void MemoryKeyValueStore::setBool(const QString& key, bool value)
{
    m_values.insert(key, value);
}

void MemoryKeyValueStore::setData(const QString& key, const QByteArray& value)
{
    m_values.insert(key, value);
}

void MemoryKeyValueStore::remove(const QString& key)
{
    m_values.remove(key);
}

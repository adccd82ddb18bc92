#pragma once

#include "KeyValueStore.h"
#include "domain/json/Json.h"

#include <QString>

// Text enumerations kept in the preferences under their raw values.

// The case whose raw value is stored as text under `key`; `fallback` when nothing is stored, the value is not
// text, or the text names no case (exact spelling, so one a later version wrote falls back too).
template <json::TextEnum E> E loadStoredEnum(const KeyValueStore& store, const QString& key, E fallback)
{
    if (const auto text = store.string(key))
        if (const auto value = json::fromRawValue<E>(*text))
            return *value;
    return fallback;
}

template <json::TextEnum E> void saveStoredEnum(KeyValueStore& store, const QString& key, E value)
{
    store.setString(key, json::rawValue(value));
}

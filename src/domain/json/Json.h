#pragma once

// Strict JSON coding of the wire and state records: reading (JsonReader.h) and writing (JsonWriter.h).
#include "JsonReader.h"
#include "JsonWriter.h"

// Declares the reader and writer of a record; define them in the record's source file.
#define TWINKELL_JSON_RECORD(Type)                                                                           \
    namespace json {                                                                                         \
    template <> struct Codec<Type>                                                                           \
    {                                                                                                        \
        static Type read(const Value& value);                                                                \
        static void write(Writer& writer, const Type& record);                                               \
    };                                                                                                       \
    }

#pragma once

#include <QString>

#include <utility>
#include <variant>

// Why a decode failed and where: `path` names the value ("snapshot.messages[3].sentAt"), `message` says what
// was wrong with it ("Invalid ISO-8601 date: yesterday").
struct DecodeError
{
    QString path;
    QString message;

    QString describe() const { return path.isEmpty() ? message : path + QStringLiteral(": ") + message; }
    bool operator==(const DecodeError&) const = default;
};

// Either a decoded value or the error that stopped decoding. Decoding never throws to its caller.
template <class T> class Decoded
{
public:
    Decoded(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Decoded(DecodeError error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(m_state); }
    T& value() & { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    const T* operator->() const { return &value(); }
    const T& operator*() const& { return value(); }

    const DecodeError& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, DecodeError> m_state;
};

#pragma once

#include "FileSystemError.h"

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// The outcome of preparing or storing a picture: the result, the processor's own refusal (`Error`, an
// enumeration with an `errorDescription(Error)` text), or a failure of the file system passed on as it came.
template <class T, class Error> class ImageResult
{
public:
    ImageResult(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    ImageResult(Error error) : m_state(std::in_place_index<1>, error) {}
    ImageResult(FileSystemError error) : m_state(std::in_place_index<2>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }

    // The refusal, when that is why it failed.
    std::optional<Error> error() const
    {
        if (const Error* error = std::get_if<1>(&m_state))
            return *error;
        return std::nullopt;
    }
    const FileSystemError* fileSystemError() const { return std::get_if<2>(&m_state); }

    // The text the user sees for a failure; empty on success.
    QString description() const
    {
        if (const Error* error = std::get_if<1>(&m_state))
            return errorDescription(*error);
        if (const FileSystemError* error = std::get_if<2>(&m_state))
            return error->description();
        return {};
    }

private:
    std::variant<T, Error, FileSystemError> m_state;
};

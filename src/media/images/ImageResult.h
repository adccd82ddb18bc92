#pragma once

#include "FileSystemError.h"

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// Why a picture the person picked cannot be prepared, whatever it is prepared for.
enum class ImagePreparationError {
    // Not a regular file, or not a picture we can read.
    unreadable,
    // More than maximumPickedImageBytes.
    tooLarge,
    // The prepared picture could not be written, or came out over the most it may hold.
    encodingFailed,
};

// 25 MiB: the most a picked picture's file may hold; a file of exactly this size is accepted.
inline constexpr qint64 maximumPickedImageBytes = 25 * 1024 * 1024;

// The outcome of preparing or storing a picture: the result, a refusal (ImagePreparationError, told in the
// words of `Texts`, a type with a `static QString describe(ImagePreparationError)` for what the picture is
// prepared for), or a failure of the file system passed on as it came.
template <class T, class Texts> class ImageResult
{
public:
    using Error = ImagePreparationError;

    ImageResult(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    ImageResult(Error error) : m_state(std::in_place_index<1>, error) {}
    ImageResult(FileSystemError error) : m_state(std::in_place_index<2>, std::move(error)) {}
    ImageResult(std::variant<T, Error, FileSystemError> state) : m_state(std::move(state)) {}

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
            return Texts::describe(*error);
        if (const FileSystemError* error = std::get_if<2>(&m_state))
            return error->description();
        return {};
    }

private:
    std::variant<T, Error, FileSystemError> m_state;
};

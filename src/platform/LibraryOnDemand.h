#pragma once

#include <QString>

#include <optional>

// A shared library opened when one of its functions is first needed rather than at the program's start:
// every library the program links is loaded and relocated before `main` runs, and the tray icon waits for
// that. Each user keeps a table of the few functions it calls, found here by name once, and treats a library
// or function that is missing as its own failure. The library stays open for the program's life (its
// functions are kept in those tables). Opening may happen on any thread.
class LibraryOnDemand
{
public:
    // `soname` is the name the build read from the library it compiled against ("libsodium.so.23"), so the
    // same major version is opened as would have been linked.
    explicit LibraryOnDemand(const char* soname);

    // Points `function` at the library's function `name`: false, `function` null and why in error(), when
    // the library could not be opened or has no such function.
    template <typename Function> bool find(Function*& function, const char* name)
    {
        function = reinterpret_cast<Function*>(symbol(name));
        return function != nullptr;
    }

    // Why the library, or the last function looked for, is missing; empty while nothing failed.
    const QString& error() const { return m_error; }

private:
    void* symbol(const char* name);

    void* m_handle = nullptr;
    QString m_error;
};

// The table of functions a user calls, filled once by `find(library, functions)` (true when each was found),
// or why it could not be (said once as a warning, too).
template <typename Functions> struct LibraryFunctions
{
    std::optional<Functions> functions;
    QString error;

    // The table, or null when the library or one of its functions is missing.
    const Functions* get() const { return functions ? &*functions : nullptr; }
};

void warnLibraryMissing(const char* soname, const QString& error);

template <typename Functions, typename Find>
LibraryFunctions<Functions> openLibraryFunctions(const char* soname, Find find)
{
    LibraryOnDemand library(soname);
    Functions functions;
    if (find(library, functions))
        return {functions, {}};
    warnLibraryMissing(soname, library.error());
    return {std::nullopt, library.error()};
}

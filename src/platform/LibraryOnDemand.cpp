#include "LibraryOnDemand.h"

#include <dlfcn.h>

namespace {

QString lastError()
{
    const char* text = ::dlerror();
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

} // namespace

LibraryOnDemand::LibraryOnDemand(const char* soname)
    // Local: its symbols stay out of the program's global scope, so nothing else binds to them by chance.
    // Functions are bound as they are found, so a missing dependency shows here rather than at a call.
    : m_handle(::dlopen(soname, RTLD_NOW | RTLD_LOCAL))
{
    if (!m_handle)
        m_error = lastError();
}

void* LibraryOnDemand::symbol(const char* name)
{
    if (!m_handle)
        return nullptr;
    ::dlerror();
    void* found = ::dlsym(m_handle, name);
    if (!found)
        m_error = lastError();
    return found;
}

void warnLibraryMissing(const char* soname, const QString& error)
{
    qWarning("%s cannot be used: %s", soname, qPrintable(error));
}

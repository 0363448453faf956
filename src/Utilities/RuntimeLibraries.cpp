/*
 * Opens the named libraries in list order and searches them in that same order for symbols, so the
 * first library that has a name wins. Opening stops at the first failure.
 */
#include "Utilities/RuntimeLibraries.h"

#include <QFile>

#include <dlfcn.h>

namespace quorvik {

RuntimeLibraries::RuntimeLibraries(QStringList names)
    : m_names(std::move(names))
{
}

tl::expected<void, QString> RuntimeLibraries::openAll()
{
    for (const QString& name : m_names) {
        void* handle = dlopen(QFile::encodeName(name).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // dlerror() clears its message when read, so it is called once and the pointer kept.
            const char* why = dlerror();
            return tl::unexpected(why ? QString::fromLocal8Bit(why) : name);
        }
        m_handles.push_back(handle);
    }
    return {};
}

void* RuntimeLibraries::symbol(const char* name) const
{
    for (void* handle : m_handles)
        if (void* found = dlsym(handle, name))
            return found;
    return nullptr;
}

void RuntimeLibraries::setNames(const QStringList& names)
{
    std::lock_guard lock(m_mutex);
    m_names = names;
}

} // namespace quorvik

#pragma once

#include <QString>
#include <QStringList>

#include <tl/expected.hpp>

#include <mutex>
#include <optional>
#include <vector>

namespace quorvik {

// A set of shared libraries opened on first use instead of linked, so a launch does
// not load what only some of its features need. They are opened once per process, in
// order, each local (their symbols never stand in for anyone else's), and stay open;
// afterwards open() gives the same answer every time. Safe from any thread.
class RuntimeLibraries {
public:
    explicit RuntimeLibraries(QStringList names);

    // Opens the libraries and hands each to `take`, which fills its function pointers
    // through symbol() and names the functions it did not find. Nothing, or why not
    // ("libfoo.so.1: cannot open shared object file...", "missing foo_bar").
    template <typename Take> [[nodiscard]] tl::expected<void, QString> open(Take take)
    {
        std::lock_guard lock(m_mutex);
        if (!m_outcome) {
            m_outcome = openAll();
            if (*m_outcome) {
                const QStringList missing = take(*this);
                if (!missing.isEmpty())
                    m_outcome = tl::unexpected(QStringLiteral("missing %1").arg(missing.join(QStringLiteral(", "))));
            }
        }
        return *m_outcome;
    }
    // The address of a function of any of the libraries; none before open() succeeded.
    void* symbol(const char* name) const;
    // Fills `into` with the function `name`, or adds the name to `missing`.
    template <typename Function> void take(Function& into, const char* name, QStringList& missing) const
    {
        into = reinterpret_cast<Function>(symbol(name));
        if (!into)
            missing << QString::fromLatin1(name);
    }

    // For tests: the file names opened, set before the first open().
    void setNames(const QStringList& names);

private:
    tl::expected<void, QString> openAll();

    std::mutex m_mutex;
    QStringList m_names;
    std::vector<void*> m_handles;
    std::optional<tl::expected<void, QString>> m_outcome;
};

} // namespace quorvik

/*
 * Turns a format and its arguments into one message and sends it to the shared LogStore and, if
 * allowed, to standard error. Logger::send and the handler for Qt's messages meet in writeLine,
 * which stores first and filters afterwards, so the stderr switch and the debug selection never
 * keep a line out of the store.
 */
#include "Logging/Logger.h"

#include <QDateTime>
#include <QtGlobal>

#include <atomic>
#include <cstdio>

namespace quorvik {

namespace {
std::atomic<bool> g_stderrEnabled { true };

bool debugToStderr(const QString& category)
{
    // Read once, at the first debug line that gets this far; later changes to the variable have no
    // effect.
    static const QString setting = qEnvironmentVariable("QUORVIK_LOG_DEBUG");
    return Logger::debugSelected(setting, category);
}

void writeLine(LogSeverity level, const QString& category, const QString& message)
{
    LogStore::shared().append(level, category, message);
    if (!g_stderrEnabled.load(std::memory_order_relaxed))
        return;
    if (level == LogSeverity::debug && !debugToStderr(category))
        return;
    const QByteArray line
        = (QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + u' ' + QString::fromLatin1(Logger::subsystem)
            + u':' + category + u' ' + logSeverityName(level) + QStringLiteral(": ") + message + u'\n')
              .toUtf8();
    // The line is built whole and written in one call, so that lines from several threads do not
    // mix piece by piece.
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    LogSeverity level = LogSeverity::info;
    switch (type) {
    case QtDebugMsg:
        level = LogSeverity::debug;
        break;
    case QtInfoMsg:
        level = LogSeverity::info;
        break;
    case QtWarningMsg:
        level = LogSeverity::notice;
        break;
    case QtCriticalMsg:
        level = LogSeverity::error;
        break;
    case QtFatalMsg:
        level = LogSeverity::fault;
        break;
    }
    // Qt names the category "default" for messages logged without one; those go under "qt", while
    // named categories keep their name.
    const QString category = context.category && qstrcmp(context.category, "default") != 0
        ? QString::fromUtf8(context.category)
        : QString::fromLatin1(LogCategory::qt);
    writeLine(level, category, message);
}
} // namespace

QString Logger::fill(const QString& format, const QStringList& args)
{
    QString out;
    out.reserve(format.size() + 16 * args.size());
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'%' && i + 1 < format.size() && format.at(i + 1).isDigit()) {
            // At most two digits are read: %123 with twelve arguments gives the twelfth followed
            // by "3". %0, or an index without an argument, stays in the text as written.
            qsizetype j = i + 1;
            int index = 0;
            while (j < format.size() && format.at(j).isDigit() && j - i <= 2)
                index = index * 10 + format.at(j++).digitValue();
            if (index >= 1 && index <= args.size()) {
                out += args.at(index - 1);
                i = j - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

bool Logger::debugSelected(const QString& setting, const QString& category)
{
    const QString trimmed = setting.trimmed();
    if (trimmed.isEmpty())
        return false;
    // "all" is special only as the whole setting, in any letter case; inside a list it is compared
    // like a category name, and those must match exactly.
    if (trimmed == u"1" || trimmed.compare(u"all", Qt::CaseInsensitive) == 0)
        return true;
    for (const QString& item : trimmed.split(u',', Qt::SkipEmptyParts)) {
        if (item.trimmed() == category)
            return true;
    }
    return false;
}

void Logger::send(LogSeverity level, const QString& message) const
{
    writeLine(level, m_category, message);
}

void Logger::installQtMessageHandler()
{
    qInstallMessageHandler(qtMessageHandler);
}

void Logger::setStderrEnabled(bool enabled)
{
    g_stderrEnabled.store(enabled, std::memory_order_relaxed);
}

} // namespace quorvik

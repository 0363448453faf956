#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <span>

class QJSEngine;
class QQmlEngine;

namespace quorvik {

// The symbol table: the symbol names the views use, each drawn as a glyph of the
// bundled icon font. A name without a glyph (or every name, when the font is missing)
// has no symbol, and the view shows its own text in its place (a key token's own
// character, for a key cap).
class Symbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)
public:
    struct Entry {
        const char* name;
        const char* iconName; // the icon font's own name for the glyph
        char16_t codepoint;
    };

    explicit Symbols(QObject* parent = nullptr);
    static Symbols* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    static std::span<const Entry> table();
    static std::optional<char16_t> codepoint(const QString& name);

    static QString family();
    // Whether `name` is drawn as a glyph.
    Q_INVOKABLE static bool has(const QString& name);
    // The glyph's text, or `fallback` when `name` has none.
    Q_INVOKABLE static QString text(const QString& name, const QString& fallback = QString());
    Q_INVOKABLE static QFont font(qreal size);
};

} // namespace quorvik

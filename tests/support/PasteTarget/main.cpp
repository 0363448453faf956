// A small application for the paste tests: a window with a line edit (focused), a
// text edit, a button and a password field. It reads commands, one a line, on standard input:
//   set <base64>                 the line edit's text, all of it selected
//   own <format>=<base64> ...    the clipboard, with exactly these formats
//   fill <format> <bytes>        the clipboard, with that many bytes of that one format
//   clear                        the clipboard emptied
//   lazy <ms>                    the paste keystroke reads the clipboard only this much later
//   print                        one JSON line: {"field": text, "clipboard": {format: base64}}
//   focus line|text|button|password   moves the keyboard focus there
//   caret <n>                    the line edit's caret to n (UTF-16), nothing selected
//   block <ms>                   answers "ok", then keeps its event loop busy that long
//   field                        the line edit's text, base64, without reading the clipboard
//   changed                      when the line edit's text last changed: the wall clock's
//                                milliseconds since 1970, with three decimals
// and prints "ready" once its window has the focus.
#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {

class LazyPaste : public QObject {
public:
    int delayMs = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
        if (delayMs <= 0 || !key || !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste))
            return false;
        // The line edit would look at the clipboard already when deciding on the
        // shortcut; a lazy target asks for nothing until it pastes.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        auto* edit = static_cast<QLineEdit*>(watched);
        QTimer::singleShot(delayMs, edit, [edit] {
            edit->setReadOnly(false);
            edit->paste();
        });
        return true;
    }
};

void reply(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quorvik paste target"));
    auto* layout = new QVBoxLayout(&window);
    auto* line = new QLineEdit;
    layout->addWidget(line);
    auto* text = new QTextEdit;
    layout->addWidget(text);
    auto* button = new QPushButton(QStringLiteral("Button"));
    layout->addWidget(button);
    auto* password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    password->setText(QStringLiteral("secret"));
    layout->addWidget(password);
    LazyPaste lazy;
    line->installEventFilter(&lazy);
    double changedAt = 0;
    QObject::connect(line, &QLineEdit::textChanged, [&changedAt] {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        changedAt = double(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) / 1000.0;
    });
    window.show();
    window.activateWindow();
    line->setFocus();

    QTimer readyCheck;
    QObject::connect(&readyCheck, &QTimer::timeout, &window, [&] {
        if (window.isActiveWindow() && line->hasFocus()) {
            readyCheck.stop();
            reply("ready");
        } else {
            window.activateWindow();
            line->setFocus();
        }
    });
    readyCheck.start(20);

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[65536];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, n);
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray command = pending.left(end);
            pending.remove(0, end + 1);
            const QList<QByteArray> words = command.split(' ');
            const QByteArray& verb = words.value(0);
            QClipboard* clipboard = QGuiApplication::clipboard();
            if (verb == "set") {
                line->setText(QString::fromUtf8(QByteArray::fromBase64(words.value(1))));
                line->selectAll();
                reply("ok");
            } else if (verb == "own") {
                auto* data = new QMimeData;
                for (int i = 1; i < words.size(); ++i) {
                    const int eq = words[i].indexOf('=');
                    data->setData(QString::fromUtf8(words[i].left(eq)), QByteArray::fromBase64(words[i].mid(eq + 1)));
                }
                clipboard->setMimeData(data);
                reply("ok");
            } else if (verb == "fill") {
                auto* data = new QMimeData;
                QByteArray bytes(words.value(2).toInt(), Qt::Uninitialized);
                for (qsizetype i = 0; i < bytes.size(); ++i)
                    bytes[i] = char(i * 7 + (i >> 8));
                data->setData(QString::fromUtf8(words.value(1)), bytes);
                clipboard->setMimeData(data);
                reply("ok");
            } else if (verb == "clear") {
                clipboard->clear();
                reply("ok");
            } else if (verb == "lazy") {
                lazy.delayMs = words.value(1).toInt();
                // A writable line edit looks at the clipboard as soon as the paste key
                // comes; until it pastes, a lazy target's does not.
                line->setReadOnly(lazy.delayMs > 0);
                // A text edit looks at the clipboard whenever its owner changes; a lazy
                // target has none.
                delete text;
                text = nullptr;
                reply("ok");
            } else if (verb == "focus") {
                const QByteArray& where = words.value(1);
                QWidget* widget = where == "text" ? static_cast<QWidget*>(text)
                    : where == "button"           ? static_cast<QWidget*>(button)
                    : where == "password"         ? static_cast<QWidget*>(password)
                                                  : static_cast<QWidget*>(line);
                if (widget)
                    widget->setFocus();
                reply(widget && widget->hasFocus() ? "ok" : "no");
            } else if (verb == "caret") {
                line->deselect();
                line->setCursorPosition(words.value(1).toInt());
                reply("ok");
            } else if (verb == "block") {
                reply("ok");
                // A hung application: nothing of the event loop runs meanwhile.
                ::usleep(useconds_t(words.value(1).toInt()) * 1000);
            } else if (verb == "field") {
                // Reading the clipboard here would count as the paste's own read.
                reply(line->text().toUtf8().toBase64());
            } else if (verb == "changed") {
                reply(QByteArray::number(changedAt, 'f', 3));
            } else if (verb == "print") {
                QJsonObject formats;
                if (const QMimeData* data = clipboard->mimeData()) {
                    for (const QString& format : data->formats())
                        formats.insert(format, QString::fromLatin1(data->data(format).toBase64()));
                }
                reply(QJsonDocument(QJsonObject { { "field", line->text() }, { "clipboard", formats } })
                          .toJson(QJsonDocument::Compact));
            }
        }
    });
    return app.exec();
}

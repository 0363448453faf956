// quorvik-local-backend: a backend of our own on 127.0.0.1, for trying the program
// and for its end-to-end tests. See LocalBackend.h for what it serves.
#include "Linux/Desktop/TerminationSignals.h"
#include "LocalBackend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// Returns 2 for a bad number on the command line, 1 when the backend cannot start, and otherwise
// what the event loop returns.
int main(int argc, char** argv)
{
    using quorvik::localbackend::LocalBackend;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvik-local-backend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A local backend for Quorvik on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("The port (0: a free one)."),
        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption data(QStringLiteral("data-dir"),
        QStringLiteral("Where the state is kept (default: $XDG_DATA_HOME/quorvik-local-backend)."),
        QStringLiteral("folder"));
    const QCommandLineOption client(QStringLiteral("client-id"), QStringLiteral("The OAuth client id it accepts."),
        QStringLiteral("id"), QStringLiteral("quorvik-local"));
    const QCommandLineOption lifetime(QStringLiteral("token-lifetime"),
        QStringLiteral("Seconds an access token lasts."), QStringLiteral("seconds"), QStringLiteral("3600"));
    const QCommandLineOption keep(QStringLiteral("keep-recordings"),
        QStringLiteral("Ask the program to upload each recording (kept in the data folder)."));
    const QCommandLineOption withoutLive(QStringLiteral("without-live"),
        QStringLiteral("Refuse the live socket, as a deployment without it: every capture takes the batch road."));
    const QCommandLineOption model(
        QStringLiteral("model-folder"), QStringLiteral("The PocketSphinx model folder."), QStringLiteral("folder"));
    parser.addOptions({ port, data, client, lifetime, keep, withoutLive, model });
    // Prints the help or an error for an unknown option and ends the process itself, so the code
    // below sees only options that parsed.
    parser.process(app);

    LocalBackend::Options options;
    bool portOK = false;
    const uint portNumber = parser.value(port).toUInt(&portOK);
    bool lifetimeOK = false;
    const qint64 seconds = parser.value(lifetime).toLongLong(&lifetimeOK);
    // The range is checked before the cast to quint16, which would wrap 65536 to 0 and silently
    // ask for a free port. Text that is not a number, or a negative port, leaves the OK flag
    // false.
    if (!portOK || portNumber > 65535 || !lifetimeOK || seconds < 1) {
        std::fprintf(stderr, "quorvik-local-backend: bad --port or --token-lifetime\n");
        return 2;
    }
    options.port = quint16(portNumber);
    options.tokenLifetime = std::chrono::seconds(seconds);
    options.clientID = parser.value(client);
    options.keepRecordings = parser.isSet(keep);
    options.live = !parser.isSet(withoutLive);
    // The generic data location carries no application name, so the folder's own name is added
    // here.
    options.dataFolder = parser.isSet(data)
        ? parser.value(data)
        : QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
              .filePath(QStringLiteral("quorvik-local-backend"));
    // Without the option, the default that Options holds for the model folder stays in place.
    if (parser.isSet(model))
        options.speech.modelFolder = parser.value(model);

    // Declared after app, so it is destroyed before app when main returns.
    LocalBackend backend(options);
    QString error;
    if (!backend.start(&error)) {
        std::fprintf(stderr, "quorvik-local-backend: %s\n", qPrintable(error));
        return 1;
    }
    // The first line says where it listens: the program and scripts read it. Nothing
    // else ever goes there, so a reader may close its end once it has the line.
    std::printf("QUORVIK_BACKEND_URL=%s\n", qPrintable(backend.baseURL().toString()));
    // Stdout is fully buffered when it is a pipe, so without the flush a waiting reader would not
    // get the line. It must also come before the redirection below, or the buffered text would end
    // up in /dev/null.
    std::fflush(stdout);
    // Pointing descriptor 1 at /dev/null rather than just closing it keeps the number taken, so a
    // file or socket opened later cannot become stdout. If /dev/null cannot be opened, stdout
    // stays as it was.
    if (const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    quorvik::TerminationSignals::quitOn(app);
    return app.exec();
}

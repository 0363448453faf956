#include "App/LocalBackendStartup.h"

#include "Config/AppConstants.h"

namespace quorvik {

LocalBackendStartup::LocalBackendStartup(std::unique_ptr<LocalBackendRunner> runner, quint16 port, QString recordFolder)
    : m_runner(std::move(runner))
    , m_service(*m_runner, port, std::move(recordFolder))
{
}

void LocalBackendStartup::prepare()
{
    if (AppConstants::backendConfigured())
        return;
    const auto url = m_service.ensureRunning();
    if (!url) {
        m_failure = url.error();
        return;
    }
    // The local backend's addresses, client id and key, read as every setting is.
    const QByteArray address = url->toString().toUtf8();
    qputenv("QUORVIK_BACKEND_URL", address);
    qputenv("QUORVIK_WEBSITE_URL", address);
    qputenv("QUORVIK_FUNCTIONS_URL", QByteArray());
    qputenv("QUORVIK_OAUTH_CLIENT_ID", QByteArrayLiteral("quorvik-local"));
    qputenv("QUORVIK_ANON_KEY", QByteArrayLiteral("local"));
    // The texts that describe where speech goes read this.
    qputenv("QUORVIK_LOCAL_BACKEND", QByteArrayLiteral("1"));
}

QMessageBox* LocalBackendStartup::showFailure()
{
    if (!m_failure)
        return nullptr;
    if (!m_box) {
        m_box = new QMessageBox(
            QMessageBox::Warning, QString::fromLatin1(windowTitle), m_failure->description(), QMessageBox::Ok);
        m_box->setObjectName(QStringLiteral("localBackendFailure"));
        m_box->setInformativeText(QStringLiteral("Until then, signing in and dictation are unavailable."));
        m_box->setAttribute(Qt::WA_DeleteOnClose);
        m_box->setModal(false);
    }
    m_box->show();
    m_box->raise();
    m_box->activateWindow();
    return m_box;
}

} // namespace quorvik

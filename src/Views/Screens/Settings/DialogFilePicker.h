#pragma once

#include "Views/Screens/Settings/FilePicker.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// The file picker of the account page: the page's own file dialog, which has to live
// in the window's scene. A choice asks the page to open it (`openRequested`); the page
// answers with `finish` when the dialog is accepted or rejected. A second choice while
// one waits ends the first as cancelled.
class DialogFilePicker : public QObject, public FilePicker {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList nameFilters READ nameFilters CONSTANT)
public:
    explicit DialogFilePicker(QObject* parent = nullptr);
    ~DialogFilePicker() override;

    QCoro::Task<std::optional<QString>> chooseImage() override;

    // The dialog's filter: the picture types an avatar may be made from.
    static QStringList nameFilters();

    // The dialog's answer: the selected file, or an empty address when it was rejected.
    Q_INVOKABLE void finish(const QUrl& selected);

signals:
    void openRequested();

private:
    // The answer the choice under way waits for.
    QPointer<QObject> m_waiting;
};

} // namespace quorvik

#include "Views/Screens/Settings/DialogFilePicker.h"

#include <QCoro/QCoroSignal>

namespace quorvik {

namespace {

// One choice's answer, which the waiting choice resumes on.
class Answer : public QObject {
    Q_OBJECT
public:
    bool given = false;
    std::optional<QString> path;

    void give(std::optional<QString> chosen)
    {
        if (given)
            return;
        given = true;
        path = std::move(chosen);
        emit answered();
    }

signals:
    void answered();
};

} // namespace

DialogFilePicker::DialogFilePicker(QObject* parent)
    : QObject(parent)
{
}

DialogFilePicker::~DialogFilePicker()
{
    // A choice still waiting ends as cancelled.
    if (auto* answer = static_cast<Answer*>(m_waiting.data()))
        answer->give(std::nullopt);
}

QStringList DialogFilePicker::nameFilters()
{
    return { QStringLiteral("Pictures (*.jpg *.jpeg *.png *.webp)") };
}

QCoro::Task<std::optional<QString>> DialogFilePicker::chooseImage()
{
    if (auto* earlier = static_cast<Answer*>(m_waiting.data()))
        earlier->give(std::nullopt); // the earlier choice gives up
    // Not owned by the frame: the frame ends inside the answer's own signal.
    Answer* answer = new Answer;
    m_waiting = answer;
    emit openRequested();
    if (!answer->given) {
        auto answered = qCoro(answer, &Answer::answered);
        co_await answered;
    }
    std::optional<QString> path = answer->path;
    answer->deleteLater();
    co_return path;
}

void DialogFilePicker::finish(const QUrl& selected)
{
    if (!m_waiting)
        return;
    auto* answer = static_cast<Answer*>(m_waiting.data());
    m_waiting = nullptr;
    if (selected.isLocalFile() && !selected.toLocalFile().isEmpty())
        answer->give(selected.toLocalFile());
    else
        answer->give(std::nullopt);
}

} // namespace quorvik

#include "DialogFilePicker.moc"

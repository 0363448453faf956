#pragma once

#include "Views/Screens/Settings/FilePicker.h"

namespace quorvik::test {

// Answers every choice at once with `answer` (nothing: cancelled) and counts them.
class FakeFilePicker : public FilePicker {
public:
    std::optional<QString> answer;
    int asked = 0;

    QCoro::Task<std::optional<QString>> chooseImage() override
    {
        ++asked;
        std::optional<QString> chosen = answer;
        co_return chosen;
    }
};

} // namespace quorvik::test

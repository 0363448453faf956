#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace quorvik {

// Asks the user for one picture file to use as the account's avatar: JPEG, PNG or WebP,
// files only, a single selection. Main thread only.
class FilePicker {
public:
    virtual ~FilePicker() = default;

    // The chosen file's local path; nothing when the user cancelled or chose nothing.
    virtual QCoro::Task<std::optional<QString>> chooseImage() = 0;
};

} // namespace quorvik

#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

namespace quorvik::localbackend {

// How many recognitions each user may run at once (a batch request or a started live
// session each hold one): a decoder is large, so one user's burst cannot fill the
// machine's memory. Any thread.
class DecodeSlots {
public:
    // Held for as long as one recognition runs; letting go of it frees the slot.
    using Slot = std::shared_ptr<const void>;

    explicit DecodeSlots(int perUser);

    // A slot of that user's, or nothing when all of them are taken.
    Slot take(const QString& userID);
    bool available(const QString& userID) const;

private:
    struct Counts {
        mutable std::mutex mutex;
        QHash<QString, int> held;
    };
    int m_perUser;
    std::shared_ptr<Counts> m_counts = std::make_shared<Counts>();
};

} // namespace quorvik::localbackend

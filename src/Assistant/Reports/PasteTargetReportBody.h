#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvik {

// What the paste delivery found out about one paste's target. Written only, never
// read; absent values leave their keys out (never null).
struct PasteTargetReportBody {
    struct App {
        std::optional<QString> bundleId;
        std::optional<QString> name;
        std::optional<QString> version;

        bool operator==(const App&) const = default;
        QJsonObject toJson() const;
    };

    struct Focus {
        std::optional<QString> role;
        std::optional<QString> subrole;
        QString editable = QStringLiteral("unknown"); // "editable", "not_editable" or "unknown"

        bool operator==(const Focus&) const = default;
        QJsonObject toJson() const;
    };

    QUuid clientRecordingId;
    // The paste verification's raw value: "verified", "unverified", "no_change",
    // "no_text_field" or "failed" (the paste delivery's own enumeration sits above).
    QString outcome;
    std::optional<QString> failureReason;
    std::optional<App> startApp;
    std::optional<App> targetApp;
    std::optional<Focus> focus;
    std::optional<QString> webDomain;
    std::optional<qint64> textLength;
    std::optional<qint64> fieldCharDelta;
    std::optional<qint64> verifyDelayMs;

    bool operator==(const PasteTargetReportBody&) const = default;

    // The UUID in upper case.
    QJsonObject toJson() const;
};

} // namespace quorvik

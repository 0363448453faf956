#pragma once

#include "Paste/Pasteboard.h"
#include "Utilities/SerialQueue.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <memory>

struct zwlr_data_control_manager_v1;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_source_v1;
struct zwlr_data_control_offer_v1;

namespace quorvik {

class WaylandConnection;

// The Wayland clipboard through the compositor's data-control protocol (wlroots
// compositors, KWin), on a connection of its own: Qt's clipboard on Wayland belongs to
// the focused window only, and for a program without the focus the compositor refuses
// its writes while Qt reports them done. The data-control device hears every change of
// the selection, whoever made it, so the change count counts them all, ours included.
// Another owner's formats are fetched through pipes read on a thread of their own, each
// answer waited for at most `ownerAnswerLimit`; our own are served from memory. The
// target's request for the data (a `send` of our source after `markPasted`) tells when
// a restore may follow. Main thread only.
class WaylandDataControlPasteboard : public QObject, public Pasteboard {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds ownerAnswerLimit { 1000 };

    // `socket` empty means $WAYLAND_DISPLAY.
    explicit WaylandDataControlPasteboard(const QString& socket = {}, QObject* parent = nullptr);
    ~WaylandDataControlPasteboard() override;

    // Whether the compositor offers the protocol and gave a device for the seat.
    bool isAvailable() const { return m_device != nullptr; }

    std::int64_t changeCount() override;
    std::optional<QString> string() override;
    QCoro::Task<std::optional<PasteboardSnapshot>> snapshot() override;
    void keepSnapshotReady(bool ready) override;
    [[nodiscard]] bool restore(const PasteboardSnapshot& snapshot) override;
    [[nodiscard]] bool writeString(const QString& text) override;
    [[nodiscard]] bool writePrimarySelection(const QString& text) override;
    QCoro::Task<> catchUp(std::chrono::milliseconds atMost) override;
    void markPasted() override;
    QCoro::Task<> waitUntilFetched(std::chrono::milliseconds atMost) override;

    // How many fetches of another owner's clipboard have begun.
    int snapshotFetches() const { return m_snapshotFetches; }

signals:
    void fetched();

private:
    struct Source {
        zwlr_data_control_source_v1* source = nullptr;
        PasteboardItem formats;
        bool cancelled = false;
    };
    enum class Selection { clipboard, primary };

    static void onDataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer);
    static void onSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer);
    static void onFinished(void* data, zwlr_data_control_device_v1*);
    static void onPrimarySelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer);
    static void onOfferMime(void* data, zwlr_data_control_offer_v1* offer, const char* mime);
    static void onSend(void* data, zwlr_data_control_source_v1* source, const char* mime, std::int32_t fd);
    static void onCancelled(void* data, zwlr_data_control_source_v1* source);

    void takeSelection(Selection which, zwlr_data_control_offer_v1* offer);
    void dropOffer(zwlr_data_control_offer_v1* offer);
    // Makes a source of these formats the selection; false when it did not take.
    bool own(Selection which, const PasteboardItem& formats);
    bool ownsClipboard() const;
    // Starts reading every format of the current clipboard offer, through one pipe each.
    QList<QPair<QString, int>> requestFormats(const QStringList& mimes);
    QCoro::Task<std::optional<PasteboardSnapshot>> fetchSnapshot();
    void refreshKeptSnapshot();

    std::unique_ptr<WaylandConnection> m_connection;
    zwlr_data_control_manager_v1* m_manager = nullptr;
    zwlr_data_control_device_v1* m_device = nullptr;
    std::uint32_t m_version = 0;
    // The formats each offer listed so far, while the offer lives.
    QHash<zwlr_data_control_offer_v1*, QStringList> m_offers;
    zwlr_data_control_offer_v1* m_clipboardOffer = nullptr;
    zwlr_data_control_offer_v1* m_primaryOffer = nullptr;
    std::int64_t m_changeCount = 0;
    Source m_clipboardSource;
    Source m_primarySource;
    // Our sources replaced by newer ones: kept until the compositor cancels them, as a
    // target may still be reading one.
    QList<zwlr_data_control_source_v1*> m_retired;
    bool m_watchingFetch = false;
    bool m_fetchedSincePaste = false;
    bool m_keepReady = false;
    std::optional<PasteboardSnapshot> m_kept;
    std::int64_t m_keptAt = -1;
    bool m_keptFetching = false;
    int m_snapshotFetches = 0;
    SerialQueue m_reads { QStringLiteral("com.quorvik.wayland-clipboard-read") };
};

} // namespace quorvik

#pragma once

#include "App/ServiceContainer.h"
#include "support/FakeAccessibilityReader.h"
#include "support/FakeAudioInput.h"
#include "support/FakeAudioPlayer.h"
#include "support/FakeGlobalHotkeys.h"
#include "support/FakeIndicatorPanel.h"
#include "support/FakeKeyEventTap.h"
#include "support/FakeKeystrokeSender.h"
#include "support/FakeMicrophoneAccess.h"
#include "support/FakeParakeetRuntime.h"
#include "support/FakePasteboard.h"
#include "support/FakeRecordingEncoding.h"
#include "support/FakeSecretStore.h"
#include "support/FakeSpeechAnalyzer.h"
#include "support/FakeSpeechAssetInventory.h"
#include "support/FakeWorkspace.h"
#include "support/PipelineFakes.h"

#include <QStringList>

#include <memory>

namespace quorvik::test {

// What the desktop does not give a unit test: the login item, cue sounds and the
// update feed, each reduced to what the container's services ask of it.
class RecordingLoginItem : public LoginItem {
public:
    explicit RecordingLoginItem(QStringList& journal)
        : m_journal(journal)
    {
    }
    Status status() override
    {
        m_journal << QStringLiteral("login item");
        return Status::notRegistered;
    }
    tl::expected<void, QString> registerItem() override { return {}; }
    tl::expected<void, QString> unregisterItem() override { return {}; }

private:
    QStringList& m_journal;
};

class IdleUpdater : public Updater {
public:
    bool canCheckForUpdates() const override { return false; }
    void checkForUpdates() override { }
};

// A dictionary that knows no word.
class EmptySpellChecker : public KnownWordsChecking {
public:
    void prepare() override { }
    QCoro::Task<QSet<QString>> knownWords(QSet<QString>) override { co_return {}; }
};

// The keychain seen through a journal shared with the other roles, so the order in
// which services first reach their roles shows the order they were built in.
class JournalingSecretStore : public SecretStore {
public:
    JournalingSecretStore(FakeSecretStore& store, QStringList& journal)
        : m_store(store)
        , m_journal(journal)
    {
    }
    bool setString(const QString& value, const QString& key) override { return m_store.setString(value, key); }
    KeychainReadResult read(const QString& key) override
    {
        m_journal << QStringLiteral("keychain");
        return m_store.read(key);
    }
    void remove(const QString& key) override { m_store.remove(key); }

private:
    FakeSecretStore& m_store;
    QStringList& m_journal;
};

// The speech library as available, noting in the journal when the engine first asks.
class JournalingParakeetRuntime : public FakeParakeetRuntime {
public:
    explicit JournalingParakeetRuntime(QStringList& journal)
        : m_journal(journal)
    {
    }
    bool isAvailable() const override
    {
        m_journal << QStringLiteral("parakeet runtime");
        return FakeParakeetRuntime::isAvailable();
    }

private:
    QStringList& m_journal;
};

// Every platform role as a fake. The journal records, in order, the reads of the
// accessibility status, the keychain and the login item, and with `panels` the
// framing of the indicator's and the Bluetooth notice's panels.
struct FakePlatform {
    bool panels = false;
    FakeIndicatorPanel* indicatorPanel = nullptr;
    FakeIndicatorPanel* noticePanel = nullptr;
    FakeAudioInput* audioInput = nullptr;
    FakeSecretStore keychain;
    QStringList journal;
    PermissionStatus accessibility = PermissionStatus::denied;
    FakeGlobalHotkeys* hotkeys = nullptr;
    FakeAccessibilityReader* accessibilityReader = nullptr;
    FakeSpeechRecognizer* speechRecognizer = nullptr;
    FakeAudioPlayers players;
    SpeechAssetInventory::Status speechModelStatus = SpeechAssetInventory::Status::installed;

    PlatformRoles roles()
    {
        PlatformRoles roles;
        roles.workspace = std::make_unique<FakeWorkspace>();
        auto input = std::make_unique<FakeAudioInput>();
        audioInput = input.get();
        roles.audioInput = std::move(input);
        roles.microphoneAccess = std::make_shared<FakeMicrophoneAccess>();
        roles.accessibilityStatus = [this] {
            journal << QStringLiteral("accessibility");
            return accessibility;
        };
        roles.keychain = std::make_unique<JournalingSecretStore>(keychain, journal);
        auto reader = std::make_unique<FakeAccessibilityReader>();
        accessibilityReader = reader.get();
        roles.accessibilityReader = std::move(reader);
        roles.pasteboard = std::make_unique<FakePasteboard>();
        roles.keystrokes = std::make_unique<FakeKeystrokeSender>();
        roles.recordingEncoding = std::make_shared<FakeRecordingEncoding>();
        roles.openAudioPlayer = players.factory();
        auto globalHotkeys = std::make_unique<FakeGlobalHotkeys>();
        hotkeys = globalHotkeys.get();
        roles.globalHotkeys = std::move(globalHotkeys);
        roles.askKeyTap = std::make_unique<FakeKeyEventTap>();
        roles.bareModifierKeyTap = std::make_unique<FakeKeyEventTap>();
        roles.loginItem = std::make_unique<RecordingLoginItem>(journal);
        roles.soundPlayer = std::make_unique<SilentSoundPlayer>();
        roles.updater = std::make_unique<IdleUpdater>();
        roles.spellChecker = std::make_unique<EmptySpellChecker>();
        auto speechModels = std::make_unique<FakeSpeechAssetInventory>();
        speechModels->currentStatus = speechModelStatus;
        roles.speechModels = std::move(speechModels);
        auto recognizer = std::make_unique<FakeSpeechRecognizer>();
        speechRecognizer = recognizer.get();
        roles.speechRecognizer = std::move(recognizer);
        roles.parakeetRuntime = std::make_shared<JournalingParakeetRuntime>(journal);
        if (panels) {
            auto makePanel = [this](FakeIndicatorPanel*& kept, const QString& name) {
                auto panel = std::make_unique<FakeIndicatorPanel>();
                panel->journal = &journal;
                panel->name = name;
                kept = panel.get();
                return panel;
            };
            roles.indicatorPanel = makePanel(indicatorPanel, QStringLiteral("indicator panel"));
            roles.bluetoothNoticePanel = makePanel(noticePanel, QStringLiteral("notice panel"));
        }
        return roles;
    }
};

} // namespace quorvik::test

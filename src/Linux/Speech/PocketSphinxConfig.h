#pragma once

#include <QString>

namespace quorvik {

// Where the PocketSphinx decoder finds its English model: the acoustic model folder
// "en-us", the language model "en-us.lm.bin" and the dictionary "cmudict-en-us.dict",
// all in one model folder (Debian's pocketsphinx-en-us by default). A JSGF grammar, when
// given, replaces the language model (tests decode a small word list with it).
struct PocketSphinxConfig {
    static inline const QString defaultModelFolder = QStringLiteral("/usr/share/pocketsphinx/model/en-us");

    QString modelFolder = defaultModelFolder;
    QString grammarFile;

    QString acousticModel() const { return modelFolder + QStringLiteral("/en-us"); }
    QString languageModel() const { return modelFolder + QStringLiteral("/en-us.lm.bin"); }
    QString dictionary() const { return modelFolder + QStringLiteral("/cmudict-en-us.dict"); }
    // The three parts are there (their contents are the decoder's to judge).
    bool isInstalled() const;
};

} // namespace quorvik

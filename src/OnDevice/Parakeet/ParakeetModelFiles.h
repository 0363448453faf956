#pragma once

#include <QString>
#include <QStringList>

namespace quorvik {

// The files of the Parakeet model (TDT 0.6B v2, English, 8-bit encoder) in the speech
// library's export, as they lie in the model's folder.
struct ParakeetModelFiles {
    // The archive's one top folder, which becomes the model's folder.
    static constexpr char folderName[] = "sherpa-onnx-nemo-parakeet-tdt-0.6b-v2-int8";

    QString encoder;
    QString decoder;
    QString joiner;
    QString tokens;

    static ParakeetModelFiles in(const QString& folder);
    // The names of the four files, as in the folder.
    static QStringList names();

    QStringList paths() const { return { encoder, decoder, joiner, tokens }; }
};

} // namespace quorvik

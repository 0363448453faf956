#pragma once

#include <QString>

namespace quorvik {

// Where the program keeps its files: one folder "quorvik" in the user's data
// location, one folder per account below "users", and the shared "Models" folder.
// Folders are created owner-only (0700).
namespace UserDataPaths {

QString root();
QString userDirectory(const QString& userID);
QString clipboardStoreURL(const QString& userID);
QString askHistoryStoreURL(const QString& userID);
QString pendingDirectory(const QString& userID);
QString recordingsDirectory(const QString& userID);
// The "recordings" folder beside a store file.
QString recordingsDirectoryBesideStore(const QString& storeFilePath);
QString modelsDirectory();

// The folder name of an account. An id made only of letters, marks, numbers, "-"
// and "_" (as the backend's UUIDs are) is used as it is; any other id gets
// "x." followed by the hex SHA-256 of its UTF-8 bytes. The "." never occurs in a
// kept id, so two different ids never share a folder.
QString folderName(const QString& userID);

// Creates a folder and any missing parents, each new one with mode 0700.
bool makePrivateDirectory(const QString& path);

} // namespace UserDataPaths
} // namespace quorvik

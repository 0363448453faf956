#pragma once

namespace quorvik {

// What answers the program's backend requests: the hosted service, or the local
// backend of tools/local-backend on this computer (scripts/run's default), which
// transcribes with PocketSphinx here and keeps no copy on any server. Texts that
// describe where audio goes and what is kept follow it.
enum class BackendDeployment { hosted, local };

} // namespace quorvik

#pragma once

#include "Account/TokenSource.h"

namespace quorvik {

// Where the uploader's access token comes from: the authentication service, in its
// token-source role (Account/ sits below Stores/, so the role is the one it has).
using RecordingUploadAuthorizing = TokenSource;

} // namespace quorvik

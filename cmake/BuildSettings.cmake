# Deployment settings. They have placeholder defaults and are never written into
# source files; an environment variable of the same name overrides each at run time.
set(QUORVIK_BACKEND_URL "https://backend.invalid" CACHE STRING "Backend project URL (https, no path)")
set(QUORVIK_FUNCTIONS_URL "" CACHE STRING "Backend functions host URL for the live socket; empty means the backend project URL")
set(QUORVIK_WEBSITE_URL "https://website.invalid" CACHE STRING "Product website URL (https, no path)")
set(QUORVIK_ANON_KEY "" CACHE STRING "The backend's anonymous API key")
set(QUORVIK_OAUTH_CLIENT_ID "" CACHE STRING "OAuth client id for browser sign-in; empty disables browser sign-in")
set(QUORVIK_SUPPORT_EMAIL "" CACHE STRING "Support address")
set(QUORVIK_UPDATE_FEED_URL "" CACHE STRING "Update feed (https JSON with the current version and its download page); empty means no update checks")
set(QUORVIK_LOGS_EMAIL_HASHES "" CACHE STRING
    "Accounts allowed to see the Logs page: SHA-256 hex digests of their normalised e-mail addresses, separated by ';'")
set(QUORVIK_BUILD_NUMBER "" CACHE STRING "Build number shown on the About page; empty shows a dash")

# The Parakeet model: one archive of the speech library's export, public and the same for
# every deployment; the digest, when set, pins the archive.
set(QUORVIK_PARAKEET_MODEL_URL
    "https://github.com/k2-fsa/sherpa-onnx/releases/download/asr-models/sherpa-onnx-nemo-parakeet-tdt-0.6b-v2-int8.tar.bz2"
    CACHE STRING "The Parakeet model archive (https)")
set(QUORVIK_PARAKEET_SHA256 "" CACHE STRING "SHA-256 (hex) the Parakeet model archive must have; empty: not checked")
# The speech library the Parakeet engine loads from the program's own folder; it is used
# only when it reports exactly this version (scripts/setup fetches it).
set(QUORVIK_SHERPA_ONNX_VERSION "1.12.40" CACHE STRING "Pinned sherpa-onnx version")

set(QUORVIK_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/src/Config/BuildSettings.h.in ${QUORVIK_GENERATED_DIR}/BuildSettings.h @ONLY)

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

set(QUORVIK_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/src/Config/BuildSettings.h.in ${QUORVIK_GENERATED_DIR}/BuildSettings.h @ONLY)

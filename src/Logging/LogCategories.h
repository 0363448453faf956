#pragma once

// Every log category of the program, in one table: the name a component logs under
// (what log filters, QUORVIK_LOG_DEBUG and the Logs page see) and what it covers. A
// new component adds its line here and constructs its Logger from it.
namespace quorvik::LogCategory {

inline constexpr char app[] = "app"; // start-up, the application object, service addresses
inline constexpr char askHotkey[] = "ask-hotkey"; // the Ask hotkey listener and its key tap
inline constexpr char audioDevice[] = "audio-device"; // microphones, capture sessions, buffer checks
inline constexpr char auth[] = "auth"; // sign-in, tokens, refresh, the saved session
inline constexpr char bareModifierListener[] = "bare-mod-listener"; // the bare-modifier record key
inline constexpr char http[] = "http"; // the backend HTTP layer
inline constexpr char keychain[] = "keychain"; // the keyring store of secrets
inline constexpr char qt[] = "qt"; // Qt's own messages, routed into the log
inline constexpr char timer[] = "timer"; // continuous-clock timers

} // namespace quorvik::LogCategory

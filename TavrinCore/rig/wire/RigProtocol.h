#pragma once

#include <cstdint>

#include "TavrinCore/platform/Uuid.h"

// The rig protocol's constants: the conversation between the rig and the
// band's satellite screens, plain OSC under "/tavrin/".
namespace tavrin::RigProtocol {

inline constexpr int32_t version = 1;
inline constexpr uint16_t defaultPort = 9000;
inline constexpr const char* bonjourType = "_tavrin._udp";

inline constexpr const char* clock = "/tavrin/clock";
inline constexpr const char* song = "/tavrin/song";
inline constexpr const char* setlist = "/tavrin/setlist";
inline constexpr const char* message = "/tavrin/message";
inline constexpr const char* hello = "/tavrin/hello";
inline constexpr const char* welcome = "/tavrin/welcome";
inline constexpr const char* bye = "/tavrin/bye";
inline constexpr const char* ping = "/tavrin/ping";
inline constexpr const char* pong = "/tavrin/pong";
inline constexpr const char* get = "/tavrin/get";
inline constexpr const char* auth = "/tavrin/auth";
inline constexpr const char* authResult = "/tavrin/auth/result";
inline constexpr const char* player = "/tavrin/player";
inline constexpr const char* playerDisplay = "/tavrin/player/display";
inline constexpr const char* playerDisplayAck = "/tavrin/player/display/ack";
inline constexpr const char* playerAssign = "/tavrin/player/assign";
inline constexpr const char* marksIndex = "/tavrin/marks/index";
inline constexpr const char* marks = "/tavrin/marks";
inline constexpr const char* marksPut = "/tavrin/marks/put";
inline constexpr const char* marksAck = "/tavrin/marks/ack";
inline constexpr const char* score = "/tavrin/score";

// The fixed lanes of the documents that are not scores.
inline const Uuid songBlobLane = *Uuid::parse("5C0DE000-0000-4000-8000-00000000504F");
inline const Uuid setlistBlobLane = *Uuid::parse("5C0DE000-0000-4000-8000-00000000534C");
inline const Uuid upcomingSongBlobLane = *Uuid::parse("5C0DE000-0000-4000-8000-000000005550");

}  // namespace tavrin::RigProtocol

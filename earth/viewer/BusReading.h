// How much of the callers' messages the viewer's bus connection holds at
// once. libdbus stops reading a connection while the messages it has read and
// not yet freed come to more than 63 MB, and reads on once they are freed. A
// call is freed on the window's thread, after its slot ran, and the Qt DBus
// of Qt 6.4 can only switch its socket notifier back on from its own thread
// ("QSocketNotifier: Socket notifiers cannot be enabled or disabled from
// another thread"): one call of more than 63 MB (a PointsOnTerrain of 4
// million positions) left the viewer deaf for good. libdbus takes no single
// message beyond 128 MiB, so with room for several of those the connection
// never stops reading for a call of any size, and EarthService refuses the
// calls that hold too many positions (kMostPositionsACall).
#pragma once

class QDBusConnection;

namespace vormelin::earth {

// What the viewer's connection holds of unanswered calls before it stops
// reading: eight of libdbus's largest messages.
inline constexpr long kMostBytesHeld = 1L << 30;

// Lets connection hold kMostBytesHeld; false when the libdbus under Qt DBus
// does not offer that (the connection then keeps libdbus's own limit).
bool holdLargeCalls(QDBusConnection& connection);

}  // namespace vormelin::earth

#include "earth/viewer/BusReading.h"

#include <dlfcn.h>

#include <QDBusConnection>

namespace vormelin::earth {

bool holdLargeCalls(QDBusConnection& connection)
{
    // Qt DBus offers no way to set it, and this build has no libdbus headers
    // of its own: the call is taken from the libdbus that Qt DBus loaded,
    // whose connection internalPointer() is.
    using SetMaxReceivedSize = void (*)(void* connection, long size);
    void* const found = dlsym(RTLD_DEFAULT, "dbus_connection_set_max_received_size");
    void* const raw = connection.internalPointer();
    if (!found || !raw)
        return false;
    reinterpret_cast<SetMaxReceivedSize>(found)(raw, kMostBytesHeld);
    return true;
}

}  // namespace vormelin::earth

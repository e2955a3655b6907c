#include "earth/viewer/BusReading.h"

#include <dlfcn.h>

#include <QDBusConnection>

namespace vormelin::earth {

bool holdLargeCalls(QDBusConnection& connection)
{
    // Qt DBus offers no way to set it, and this build has no libdbus headers
    // of its own: the call is taken from the libdbus that Qt DBus loaded,
    // whose connection internalPointer() is.
    // (A Qt DBus that loads libdbus itself may keep its symbols to itself.)
    using SetMaxReceivedSize = void (*)(void* connection, long size);
    const char* const name = "dbus_connection_set_max_received_size";
    void* found = dlsym(RTLD_DEFAULT, name);
    if (!found)
        if (void* const library = dlopen("libdbus-1.so.3", RTLD_LAZY | RTLD_NOLOAD))
            found = dlsym(library, name);
    void* const raw = connection.internalPointer();
    if (!found || !raw)
        return false;
    reinterpret_cast<SetMaxReceivedSize>(found)(raw, kMostBytesHeld);
    return true;
}

}  // namespace vormelin::earth

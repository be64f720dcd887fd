// The plug-in's boundary: the three functions the host calls, with C linkage.
#include "plugin/Library.h"

#define STATION_EXPORT extern "C" __attribute__((visibility("default")))

STATION_EXPORT void DBSync(void* /*unused*/, void* hostDatabaseHandle, void* /*unused*/) {
    plugin::Library::instance().dbSync(hostDatabaseHandle);
}

STATION_EXPORT void Ex_F_ProducaoAutomatizada(void* /*unused*/, unsigned char modal) {
    plugin::Library::instance().openStation(modal != 0);
}

STATION_EXPORT void LibExit() { plugin::Library::instance().exit(); }

// Loading the library creates its library-wide objects.
__attribute__((constructor)) static void libraryLoad() { plugin::Library::instance().load(); }

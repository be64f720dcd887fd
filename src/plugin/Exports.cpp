// The plug-in's boundary: the three functions the host calls, with C linkage.
#include "contract/Contrato.h"
#include "plugin/Library.h"

#include <QDebug>
#include <cstdint>

#define STATION_EXPORT extern "C" __attribute__((visibility("default")))

// The host's interface version comes in the first argument and ours goes back in the
// third: a connection handed over by a host of another version is never used, as its
// layout may differ from ours.
STATION_EXPORT void DBSync(void* versaoHost, void* hostDatabaseHandle, void* versaoPlugin) {
    if (versaoPlugin) *static_cast<std::uint32_t*>(versaoPlugin) = contract::kVersaoAbi;
    const std::uint32_t host = versaoHost ? *static_cast<const std::uint32_t*>(versaoHost) : 0;
    if (host != contract::kVersaoAbi) {
        qCritical().noquote() << QStringLiteral(
                                     "DBSync: o host fala a versão %1 da interface com o plug-in, e este plug-in a "
                                     "versão %2: a conexão do host não foi usada; instale o host e o plug-in do mesmo pacote")
                                     .arg(host)
                                     .arg(contract::kVersaoAbi);
        return;
    }
    plugin::Library::instance().dbSync(hostDatabaseHandle);
}

STATION_EXPORT void Ex_F_ProducaoAutomatizada(void* /*unused*/, unsigned char modal) {
    plugin::Library::instance().openStation(modal != 0);
}

STATION_EXPORT void LibExit() { plugin::Library::instance().exit(); }

// Loading the library creates its library-wide objects.
__attribute__((constructor)) static void libraryLoad() { plugin::Library::instance().load(); }

#include "host/PluginLoader.h"

#include "platform/Error.h"

namespace host {

PluginLoader::PluginLoader(const QString& folder) : library_(folder + u'/' + fileName()) {
    if (!library_.load())
        throw platform::Error(QStringLiteral("Não foi possível carregar %1: %2").arg(fileName(), library_.errorString()));
    struct Entry {
        const char* name;
        QFunctionPointer* target;
    };
    const Entry entries[] = {{"DBSync", reinterpret_cast<QFunctionPointer*>(&DBSync)},
                             {"Ex_F_ProducaoAutomatizada", reinterpret_cast<QFunctionPointer*>(&Ex_F_ProducaoAutomatizada)},
                             {"LibExit", reinterpret_cast<QFunctionPointer*>(&LibExit)}};
    for (const Entry& e : entries) {
        *e.target = library_.resolve(e.name);
        if (!*e.target)
            throw platform::Error(QStringLiteral("%1 não exporta %2").arg(fileName(), QString::fromLatin1(e.name)));
    }
}

PluginLoader::~PluginLoader() { library_.unload(); }

}  // namespace host

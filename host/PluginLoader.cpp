#include "host/PluginLoader.h"

#include "contract/Contrato.h"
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

QString PluginLoader::versaoRecusada(std::uint32_t versaoDoPlugin) {
    if (versaoDoPlugin == contract::kVersaoAbi) return {};
    const QString deles = versaoDoPlugin == 0 ? QStringLiteral("não informa a versão da interface com o host")
                                              : QStringLiteral("fala a versão %1 da interface com o host").arg(versaoDoPlugin);
    return QStringLiteral("%1 %2, e este host a versão %3: instale o host e o plug-in do mesmo pacote")
        .arg(fileName(), deles)
        .arg(contract::kVersaoAbi);
}

void PluginLoader::sincroniza(void* conexao) const {
    std::uint32_t nossa = contract::kVersaoAbi;
    std::uint32_t deles = 0;
    DBSync(&nossa, conexao, &deles);
    if (const QString recusa = versaoRecusada(deles); !recusa.isEmpty()) throw platform::Error(recusa);
}

}  // namespace host

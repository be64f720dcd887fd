#pragma once
// Loads the plug-in from the host's own folder and resolves its three exports.
#include <QLibrary>
#include <QString>
#include <cstdint>

namespace host {

class PluginLoader {
public:
    using DBSyncFn = void (*)(void*, void*, void*);
    using OpenFn = void (*)(void*, unsigned char);
    using ExitFn = void (*)();

    /// Throws platform::Error naming the file or the missing export.
    explicit PluginLoader(const QString& folder);
    ~PluginLoader();
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    /// DBSync with the host's interface version; throws platform::Error when the plug-in
    /// speaks another (it then has not taken the connection).
    void sincroniza(void* conexao) const;
    /// Why a plug-in that reported interface version `versaoDoPlugin` cannot be used
    /// (empty: it can).
    static QString versaoRecusada(std::uint32_t versaoDoPlugin);

    DBSyncFn DBSync = nullptr;
    OpenFn Ex_F_ProducaoAutomatizada = nullptr;
    ExitFn LibExit = nullptr;

    static QString fileName() { return QStringLiteral("libproducao_automatica.so"); }

private:
    QLibrary library_;
};


}  // namespace host

#pragma once
// The OPC client library as the station loads it: one module for the whole process,
// found by its file name in the host's folder, its eleven entry points resolved by
// name from one table.
#include "opc/WTClient.h"

#include <QStringList>
#include <atomic>

namespace station {

/// The PLC link's figures for the service's metrics, process-wide so that a renewed
/// reader thread does not set a counter back.
struct MedidasOPC {
    static inline std::atomic<qint64> reconexoes{0};
    /// The last read's round trip through the library, in microseconds.
    static inline std::atomic<qint64> idaEVoltaUs{0};
    /// The channel's security: 1 None, 2 signed, 3 signed and encrypted; 0 not known.
    static inline std::atomic<qint64> segurancaCanal{0};
};

enum class OperacaoWT {
    ConnectOPC,
    AddOPCGroup,
    NumberOfOPCItems,
    GetOPCItemName,
    AddOPCItem,
    ReadOPCItem,
    ConvertFileTimeToVBDate,
    WriteOPCItem,
    DisconnectOPC,
    RemoveOPCItem,
    RemoveOPCGroup,
    Quantidade
};

class BibliotecaWTClient {
public:
    /// The library's file name on this platform ("WTClient.DLL" on the plant's Windows).
    static QString NomeArquivo();
    /// Folder the library is looked for in: the host's folder.
    static QString Pasta();
    static QString Caminho(const QString& pasta = Pasta());

    /// Loads the library from `pasta` (again: the module is never unloaded) and resolves
    /// its entry points. Throws platform::Error when the file is missing or does not load;
    /// an entry point that is missing stays unset and its name is returned.
    static QStringList Carrega(const QString& pasta = Pasta());

    /// The vendor's name of an operation ("_ConnectOPC@12") and the symbol exported here.
    static const char* NomeEntrada(OperacaoWT op);
    static QString SimboloEntrada(OperacaoWT op);

    /// The library's batch read, which the vendor's library lacks: null there (or before
    /// Carrega), and the station reads item by item.
    static WT_ReadOPCItems LeituraEmLote();
    /// The library's wait for a change the server tells of, also not the vendor's: null
    /// there, and the station polls.
    static WT_WaitOPCItem EsperaMudanca();
    /// The library's count of sessions opened on a connection, not the vendor's either:
    /// null there, and only a new connection tells the station of a restarted server.
    static WT_OPCSessionNumber NumeroSessao();
    /// The security of a connection's channel, not the vendor's either: null there.
    static WT_SecurityOPC SegurancaCanal();

    /// The resolved entry point; throws platform::Error naming it when it is not loaded.
    template <typename Fn>
    static Fn Entrada(OperacaoWT op) {
        return reinterpret_cast<Fn>(entrada(op));
    }

private:
    static void* entrada(OperacaoWT op);
};

}  // namespace station

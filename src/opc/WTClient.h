#pragma once
// libWTClient: the OPC client library the station loads at run time on lines whose
// PLC is read through an OPC server. It offers the vendor library's eleven
// operations with C linkage, plus ReadOPCItems (a box's tags in one request) and
// WaitOPCItem (a change the server tells of), and reaches the PLC's tags through an
// OPC UA server (ua/) or the tag server of the simulator (TagProtocol.h).
//
// Exported names: the vendor's decorated names ("_ConnectOPC@12") cannot be ELF
// symbols, so each operation is exported under its plain name ("ConnectOPC").
//
// Failures: a call that cannot do its job returns a negative status (or -1 / 0 for
// a handle, as noted); the station turns that into an exception, which is how the
// vendor library reports failures to its callers. A non-negative status is the OPC
// result, which the station does not examine.
//
// Where the server is: see Configuracao.h (WTCLIENT_ENDPOINTS, WTCLIENT_ENDPOINT). An
// opc.tcp:// endpoint is reached over OPC UA, any other over the tag protocol.
// WTCLIENT_TIMEOUT_MS bounds each exchange (default 2000 ms).
// Every operation is safe to call from several threads; calls on one connection
// are serialised.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WT_TEXTO_MAX 256
#define WT_NOME_MAX 100

enum { WT_VT_EMPTY = 0, WT_VT_BSTR = 8 };

/// The OLE variant as this library exchanges it: empty or a text (UTF-8).
typedef struct WTVariant {
    uint16_t vt;
    char texto[WT_TEXTO_MAX];
} WTVariant;

/// 100-nanosecond intervals since 1601-01-01 UTC.
typedef struct WTFileTime {
    uint32_t dwLowDateTime;
    uint32_t dwHighDateTime;
} WTFileTime;

/// ConnectOPC's answer when the server is not there now (stopped, restarting, busy, the
/// network down): a transient failure, worth trying again later.
#define WT_INALCANCAVEL (-2)

/// ConnectOPC's answer when what answered offered less security than the server is held to
/// since it was commissioned (maybe another device answering in its place): refused like
/// -1, yet worth trying again, as the real server may answer next. A caller that knows only
/// -1 takes it as a refusal.
#define WT_REBAIXADO (-4)

/// Handle of the connection; -1 when the name is not configured or the server refuses it
/// (or the login), WT_INALCANCAVEL when it cannot be reached now, WT_REBAIXADO above.
typedef int32_t (*WT_ConnectOPC)(const char* maquina, const char* servidor, int32_t buffer);
/// Group handle (> 0); taxa and banda morta are in/out. <= 0 on failure.
typedef int32_t (*WT_AddOPCGroup)(int32_t conexao, const char* grupo, int32_t* taxa, float* bandaMorta);
/// Number of item names the server offers; < 0 on failure.
typedef int32_t (*WT_NumberOfOPCItems)(int32_t conexao);
/// Fills nome (zero-terminated, at most tamanho bytes) with the name at indice.
typedef int32_t (*WT_GetOPCItemName)(int32_t conexao, int32_t indice, char* nome, int32_t tamanho);
/// Item handle (> 0); 0 when the server has no such item, -1 on any other failure.
typedef int32_t (*WT_AddOPCItem)(int32_t conexao, int32_t grupo, const char* item);
/// Only a value of good quality (192) is read; an uncertain or bad one fails the call, as
/// the station takes any value it is given.
typedef int32_t (*WT_ReadOPCItem)(int32_t conexao, int32_t grupo, int32_t item, WTVariant* valor,
                                  WTFileTime* instante, int32_t* qualidade);
/// Local time as days since 1899-12-30 (the OLE date).
/// Not the vendor's: several items of one group in one request (at most WT_LOTE_MAX), each
/// value, time stamp and quality at its index; 0 when every one was read with good quality,
/// < 0 (nothing to rely on) otherwise. A station finds it missing in the vendor's library.
#define WT_LOTE_MAX 64
typedef int32_t (*WT_ReadOPCItems)(int32_t conexao, int32_t grupo, int32_t quantidade, const int32_t* itens,
                                   WTVariant* valores, WTFileTime* instantes, int32_t* qualidades);
/// Not the vendor's either: waits at most about esperaMs for the server to tell of a change
/// of the item's value, so that an idle line costs the server's keep-alives, not reads.
/// 1 when it told one (the first wait of an item always does), 0 when nothing changed, -1
/// on a failure of the link, WT_SEM_AVISO where the server does not tell of changes (the
/// caller reads the item on its own time then). The value is read with ReadOPCItem.
#define WT_SEM_AVISO (-3)
typedef int32_t (*WT_WaitOPCItem)(int32_t conexao, int32_t grupo, int32_t item, int32_t esperaMs);
/// Not the vendor's either: the number of sessions the connection has opened with its server
/// so far (>= 1 once connected), -1 for an unknown connection. When it grows, the server may
/// have restarted with its tags at their initial values: the caller writes again what the
/// PLC must see.
typedef int32_t (*WT_OPCSessionNumber)(int32_t conexao);
/// Not the vendor's either: the security of the connection's channel, 1 None, 2 signed, 3 signed
/// and encrypted, 0 where the protocol has none, -1 for an unknown connection, WT_REBAIXADO while
/// the connection's link, lost, cannot be taken up again because what answers offers less
/// security than the server is held to. On None over a
/// server that offers security, aviso (zero-terminated, at most tamanho bytes) says why and how
/// to commission it; otherwise it is left empty.
typedef int32_t (*WT_SecurityOPC)(int32_t conexao, char* aviso, int32_t tamanho);
typedef int32_t (*WT_ConvertFileTimeToVBDate)(const WTFileTime* instante, double* data);
typedef int32_t (*WT_WriteOPCItem)(int32_t conexao, int32_t grupo, int32_t item, const WTVariant* valor,
                                   int32_t reservado);
typedef int32_t (*WT_RemoveOPCItem)(int32_t conexao, int32_t grupo, int32_t item);
typedef int32_t (*WT_RemoveOPCGroup)(int32_t conexao, int32_t grupo);
typedef int32_t (*WT_DisconnectOPC)(int32_t conexao);

#ifdef __cplusplus
}
#endif

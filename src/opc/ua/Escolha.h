#pragma once
// Which of the endpoints a server offers the client takes, held to what the plant set and
// to what the station already used with that server: the answer to GetEndpoints comes
// unauthenticated, so anyone answering in the server's place could offer less.
#include "opc/ua/Pki.h"

#include <functional>

namespace opc::ua {

/// The server offered less security than the station is held to for it (or described
/// itself otherwise once the channel was secured): maybe someone else answering in its
/// place. Not the settings' fault, and the real server may answer on the next try.
class ErroRebaixamento : public ErroUA {
public:
    using ErroUA::ErroUA;
};

struct PreferenciaSeguranca {
    const Politica* politica = nullptr;  // named by the settings; nothing: the strongest
    std::optional<Modo> modo;             // named by the settings
    bool permiteNenhuma = true;
};

struct Escolha {
    const Endpoint* endpoint = nullptr;
    const Politica* politica = nullptr;
    /// None taken although the server offers security, because the station does not trust
    /// the server yet: this secured endpoint is the one to commission.
    const Endpoint* aComissionar = nullptr;
};

/// `confiavel` says whether the store trusts an endpoint's certificate. Throws
/// ErroRebaixamento when the server is commissioned and offers less than it is held to,
/// ErroUA when it offers nothing the settings allow.
Escolha escolhe(const std::vector<Endpoint>& oferecidos, const PreferenciaSeguranca& preferencia,
                const std::optional<Comissionado>& comissionado, const std::function<bool(const Endpoint&)>& confiavel,
                std::string_view url);

/// The name of a mode as messages show it.
std::string nomeModo(int32_t modo);
/// The short name of a policy URI.
std::string nomePolitica(const std::string& uri);

/// Whether the endpoints a session reports are those discovered: URL, application URI,
/// policy, mode, user token policies and, where the session carries it, the server's
/// certificate of each, in any order (endpoints of other transports left out).
bool mesmosEndpoints(const std::vector<Endpoint>& sessao, const std::vector<Endpoint>& descobertos);

}  // namespace opc::ua

#pragma once
// Where libWTClient finds the server of a name given to ConnectOPC, from the
// environment of the host:
//   WTCLIENT_ENDPOINTS="Nome=opc.tcp://host:porta/caminho;Outro=host:porta"  per server name
//   WTCLIENT_ENDPOINT=...      for any name not listed above
//   WTCLIENT_TIMEOUT_MS        bound of each exchange (2000 by default)
//   WTCLIENT_PUBLISHING_MS     how often an OPC UA server tells of changes (50 by default)
//   WTCLIENT_USER, WTCLIENT_PASSWORD_FILE   the login on OPC UA servers (anonymous without them)
//   WTCLIENT_USER_CERTIFICATE, WTCLIENT_USER_KEY   a user certificate and its key (PEM) for the
//                              login, before the user name, where the server takes one
//   WTCLIENT_SECURITY          the OPC UA channel's policy and mode: "best" (the default, the
//                              strongest the server offers), "None", "Basic256Sha256" (its
//                              strongest mode) or "Basic256Sha256:SignAndEncrypt"
//   WTCLIENT_SECURITY_NONE     0: never an unsecured channel (1 by default, for PLCs that have no other)
//   WTCLIENT_PKI               the station's certificate store (~/.local/share/producao-automatica/pki)
//   WTCLIENT_PASSWORD_OVER_NONE          1: the password may go over an unsecured channel
//   WTCLIENT_ACCEPT_UNKNOWN_REVOCATION   1: a CA without its CRL in the store is taken as not revoked
//   WTCLIENT_ACCEPT_HOST_MISMATCH        1: a server certificate trusted by itself may name another host
// An opc.tcp:// endpoint is an OPC UA server; "host:porta" (or "host") is a tag server
// of the simulator's protocol. A name WTCLIENT_ENDPOINTS does not list, without a
// WTCLIENT_ENDPOINT, is unknown. With neither setting: the tag server on the machine
// named to ConnectOPC, or this one, at port 7600.
#include "opc/ua/Cliente.h"

#include <optional>
#include <string>

namespace opc {

struct Destino {
    enum class Tipo { Tags, UA } tipo = Tipo::Tags;
    std::string url;  // UA
    std::string host = "127.0.0.1";
    int porta = 7600;
};

/// texto: WTCLIENT_ENDPOINTS' value; the endpoint of servidor there (names compared
/// without regard to case), else padrao.
std::optional<std::string> endpointDe(const std::string& texto, const std::string& servidor);
/// Nothing when WTCLIENT_ENDPOINTS lists servers, not this one, and there is no default.
std::optional<Destino> destino(const std::string& maquina, const std::string& servidor);
int timeoutMs();
int publicacaoMs();
/// The login from WTCLIENT_USER and the first line of WTCLIENT_PASSWORD_FILE.
std::optional<ua::Credenciais> credenciais();
/// From WTCLIENT_USER_CERTIFICATE and WTCLIENT_USER_KEY, both needed.
std::optional<ua::CertificadoUsuario> certificadoUsuario();
/// The security settings from their texts; nothing when they name no policy or mode the
/// client has, or contradict each other (None asked for and forbidden).
std::optional<ua::OpcoesSeguranca> segurancaDe(const std::string& seguranca, const std::string& permiteNenhuma,
                                               const std::string& pki);
/// From WTCLIENT_SECURITY, WTCLIENT_SECURITY_NONE, WTCLIENT_PKI and the three switches
/// above; nothing also when a switch is neither 0 nor 1.
std::optional<ua::OpcoesSeguranca> seguranca();

}  // namespace opc

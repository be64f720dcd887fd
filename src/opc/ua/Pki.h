#pragma once
// The station's certificate store, in the folder layout OPC UA tools share:
//   own/certs, own/private              the station's certificate and private key
//   trusted/certs, trusted/crl          servers (or their authorities) the plant trusts
//   issuers/certs, issuers/crl          authorities needed to build a chain, not trusted by themselves
//   rejected/certs                      servers seen and not trusted, for the plant to look at
//   commissioned                        the security each server endpoint was held to
// Only the station's account reads it: folders 0700, the private key 0600, both owned by
// that account; every file is written whole (temp file, fsync, rename) or not at all.
#include "opc/ua/Seguranca.h"

#include <chrono>

namespace opc::ua {

struct DadosCertificado {
    std::string nome;  // common name
    std::string uri;
    std::vector<std::string> dns;
    std::vector<std::string> ips;
    std::chrono::system_clock::time_point inicio = std::chrono::system_clock::now() - std::chrono::hours(24);
    std::chrono::system_clock::time_point fim = std::chrono::system_clock::now() + std::chrono::hours(24 * 365 * 5);
    int bits = 2048;
    bool autoridade = false;  // a CA's certificate, which signs others and CRLs
};
/// A new application instance certificate (SHA-256, RSA) and its key, self-signed or
/// signed by an authority.
Identificacao criaCertificado(const DadosCertificado& d, const Identificacao* emissor = nullptr);
/// The certificate as DER and the key as PEM, the key readable by the owner only.
void grava(const Identificacao& id, const std::string& certificado, const std::string& chave);

/// A certificate (DER or PEM) and its private key (PEM) from their files; ErroUA when
/// either is unreadable or the key is not the certificate's.
Identificacao carrega(const std::string& certificado, const std::string& chave);

/// The hexadecimal SHA-1 thumbprint plant tools show.
std::string impressaoHex(const Certificado& c);

/// The least security a server endpoint is held to once the station has opened a
/// secured channel to it: the policy's strength and the mode, never lowered.
struct Comissionado {
    const Politica* politica = nullptr;
    Modo modo = Modo::Nenhum;
    std::string arquivo;  // where it is kept, for the message that says how to undo it
};

/// What the plant may relax of the certificate checks, each by its own setting.
struct RegrasCertificado {
    /// A CA of the chain without its CRL in the store is taken as not revoked.
    bool aceitaRevogacaoDesconhecida = false;
    /// A certificate trusted by itself (in trusted/certs) may name another host.
    bool aceitaOutroHost = false;
};

class Pki {
public:
    /// Creates the layout where it is missing; ErroUA when the folder cannot be made, is
    /// another account's, or is a link.
    explicit Pki(std::string pasta, RegrasCertificado regras = {});
    /// $XDG_DATA_HOME/producao-automatica/pki, else under ~/.local/share, else the service's
    /// state folder ($STATE_DIRECTORY); ErroUA when there is none of them.
    static std::string pastaPadrao();
    /// At most this many certificates are kept under rejected/certs, the newest.
    static constexpr std::size_t kMaxRejeitados = 32;

    const std::string& pasta() const { return pasta_; }
    std::string arquivoCertificado() const;
    /// The station's certificate and key, made on first use.
    std::shared_ptr<const Identificacao> propria();

    /// Throws ErroUA, in words for the plant, unless the server's certificate chains to a
    /// trusted one, is in its validity, not revoked, and names this application URI and
    /// host. A certificate not trusted is copied to rejected/certs.
    void confere(const Certificado& servidor, std::string_view uriAplicacao, std::string_view host) const;
    /// Whether the certificate chains to the store's trust; nothing copied, nothing thrown.
    bool confia(const Certificado& servidor) const;

    /// The security the endpoint of this URL was commissioned with, if it was.
    std::optional<Comissionado> comissionado(std::string_view url) const;
    /// Remembers that a channel of this policy and mode was opened to the URL; what was
    /// kept before is only ever raised.
    void comissiona(std::string_view url, const Politica& politica, Modo modo);

private:
    std::string arquivoComissionado(std::string_view url) const;

    std::string pasta_;
    RegrasCertificado regras_;
    std::shared_ptr<const Identificacao> propria_;
};

}  // namespace opc::ua

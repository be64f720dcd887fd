#pragma once
// The station's certificate store, in the folder layout OPC UA tools share:
//   own/certs, own/private              the station's certificate and private key
//   trusted/certs, trusted/crl          servers (or their authorities) the plant trusts
//   issuers/certs, issuers/crl          authorities needed to build a chain, not trusted by themselves
//   rejected/certs                      servers seen and not trusted, for the plant to look at
// Only the station's account reads it: folders 0700, the private key 0600.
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

class Pki {
public:
    /// Creates the layout where it is missing; ErroUA when the folder cannot be made.
    explicit Pki(std::string pasta);
    /// $XDG_DATA_HOME/producao-automatica/pki, or under ~/.local/share.
    static std::string pastaPadrao();

    const std::string& pasta() const { return pasta_; }
    std::string arquivoCertificado() const;
    /// The station's certificate and key, made on first use.
    std::shared_ptr<const Identificacao> propria();

    /// Throws ErroUA, in words for the plant, unless the server's certificate chains to a
    /// trusted one, is in its validity, not revoked, and names this application URI and
    /// host. A certificate not trusted is copied to rejected/certs.
    void confere(const Certificado& servidor, std::string_view uriAplicacao, std::string_view host) const;

private:
    std::string pasta_;
    std::shared_ptr<const Identificacao> propria_;
};

}  // namespace opc::ua

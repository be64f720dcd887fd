#pragma once
// The security of a secure channel: the policies the client speaks, the RSA and AES
// operations they name (OpenSSL underneath), and the protection of each chunk, built
// on sending and checked, before anything in it is decoded, on receipt.
#include "opc/ua/Mensagens.h"

#include <functional>
#include <map>
#include <memory>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace opc::ua {

/// MessageSecurityMode as the wire carries it.
enum class Modo : int32_t { Nenhum = 1, Assinado = 2, Cifrado = 3 };

struct Politica {
    const char* uri;
    const char* nome;
    int forca;  // higher is stronger; picks among what a server offers
    std::size_t chaveAssinatura;  // derived HMAC key
    std::size_t chaveCifra;       // derived AES key
    bool oaepSha256;  // asymmetric encryption: OAEP with SHA-256 instead of SHA-1
    bool pss;         // asymmetric signature: PSS instead of PKCS#1 v1.5, SHA-256 both
    const char* algoritmoAssinatura;
    const char* algoritmoCifra;
    bool nenhuma() const { return chaveAssinatura == 0; }
};

const Politica& politicaNenhuma();
/// The policy of a URI or of its short name ("Basic256Sha256"); nothing when unsupported.
const Politica* politica(std::string_view uriOuNome);

struct LiberaChave {
    void operator()(EVP_PKEY* k) const;
};
struct LiberaX509 {
    void operator()(X509* c) const;
};
using ChaveRsa = std::unique_ptr<EVP_PKEY, LiberaChave>;
using X509Proprio = std::unique_ptr<X509, LiberaX509>;

Bytes aleatorios(std::size_t n);

/// Wipes a secret's bytes when it goes out of scope, thrown past or not.
class Apaga {
public:
    explicit Apaga(std::string& segredo) : segredo_(segredo) {}
    ~Apaga();
    Apaga(const Apaga&) = delete;
    Apaga& operator=(const Apaga&) = delete;

private:
    std::string& segredo_;
};
Bytes sha1(std::string_view dados);
/// The pseudo-random function of the channel's key derivation.
Bytes pSha256(std::string_view segredo, std::string_view semente, std::size_t tamanho);

/// A certificate as it travels (DER) with its parsed form.
class Certificado {
public:
    /// ErroUA when the bytes are no X.509 certificate with an RSA key.
    explicit Certificado(Bytes der);
    Certificado(const Certificado& outro) : Certificado(outro.der_) {}
    Certificado(Certificado&&) noexcept = default;
    Certificado& operator=(const Certificado&) = delete;
    Certificado& operator=(Certificado&&) noexcept = default;
    const Bytes& der() const { return der_; }
    X509* x509() const { return x509_.get(); }
    EVP_PKEY* chave() const;
    std::size_t bytesChave() const;
    Bytes impressao() const { return sha1(der_); }

private:
    Bytes der_;
    X509Proprio x509_;
};

/// The application's own certificate and private key.
struct Identificacao {
    Certificado certificado;
    ChaveRsa chave;
};

std::size_t bytesChave(EVP_PKEY* chave);
/// RSA encryption in as many blocks as the data needs (user passwords, asymmetric chunks).
Bytes cifraRsa(const Politica& p, EVP_PKEY* publica, std::string_view dados);
Bytes decifraRsa(const Politica& p, EVP_PKEY* privada, std::string_view dados);
Bytes assinaRsa(const Politica& p, EVP_PKEY* privada, std::string_view dados);
bool confereRsa(const Politica& p, EVP_PKEY* publica, std::string_view dados, std::string_view assinatura);

struct ChavesSimetricas {
    Bytes assinatura;
    Bytes cifra;
    Bytes iv;
};
/// Keys of one side: the client's from (server nonce, client nonce), the server's the other way.
ChavesSimetricas derivaChaves(const Politica& p, std::string_view segredo, std::string_view semente);

/// The protection of one channel's chunks. With policy None it only frames them.
class Protecao {
public:
    Protecao() = default;
    Protecao(const Politica& p, Modo modo, std::shared_ptr<const Identificacao> propria, std::shared_ptr<const Certificado> servidor);

    const Politica& politica() const { return *politica_; }
    Modo modo() const { return modo_; }
    bool nenhuma() const { return politica_->nenhuma(); }
    std::size_t tamanhoNonce() const { return nenhuma() ? 0 : 32; }

    /// The keys of a token from the nonces of its OpenSecureChannel; the keys of the token
    /// before stay for what the server sent before it took up the new one.
    void chaves(uint32_t token, std::string_view nonceCliente, std::string_view nonceServidor);

    /// The chunks of one message, each at most maxPedaco bytes; sequencia() gives each its number.
    std::vector<Bytes> pedacos(std::string_view tipo, uint32_t canal, uint32_t token, uint32_t pedido,
                               const std::function<uint32_t()>& sequencia, std::string_view corpo,
                               std::size_t maxPedaco) const;
    /// A received chunk checked (signature, padding, certificates) and opened: the same chunk
    /// in the clear, without padding and signature, its size field set to what is left.
    Bytes abre(std::string_view pedaco) const;

private:
    Bytes cabecalhoSeguranca(std::string_view tipo, uint32_t token) const;
    Bytes pedaco(std::string_view tipo, char final, uint32_t canal, uint32_t token, Sequencia seq, std::string_view corpo) const;
    Bytes abreAssimetrico(std::string_view pedaco) const;
    Bytes abreSimetrico(std::string_view pedaco) const;

    const Politica* politica_ = &politicaNenhuma();
    Modo modo_ = Modo::Nenhum;
    std::shared_ptr<const Identificacao> propria_;
    std::shared_ptr<const Certificado> servidor_;
    uint32_t token_ = 0;
    std::map<uint32_t, ChavesSimetricas> envio_;
    std::map<uint32_t, ChavesSimetricas> recepcao_;
};

}  // namespace opc::ua

#include "opc/ua/Pki.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace opc::ua {

namespace fs = std::filesystem;

namespace {

struct LiberaNome {
    void operator()(X509_NAME* n) const { X509_NAME_free(n); }
};
struct LiberaLoja {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct LiberaContextoLoja {
    void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
struct LiberaPilha {
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
struct LiberaCrl {
    void operator()(X509_CRL* c) const { X509_CRL_free(c); }
};
struct LiberaExtensao {
    void operator()(X509_EXTENSION* e) const { X509_EXTENSION_free(e); }
};
struct LiberaContextoChave {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct LiberaBio {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct LiberaNomesGerais {
    void operator()(GENERAL_NAMES* n) const { GENERAL_NAMES_free(n); }
};

constexpr const char* kPastas[] = {"own/certs",   "own/private",    "trusted/certs", "trusted/crl", "issuers/certs",
                                   "issuers/crl", "rejected/certs", "commissioned"};
constexpr const char* kNomeCertificado = "producao_automatica_WTClient";

[[noreturn]] void falha(const std::string& oque) {
    ERR_clear_error();
    throw ErroUA("certificado OPC UA: " + oque);
}

std::string le(const fs::path& arquivo) {
    std::ifstream in(arquivo, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// Written whole or not at all: a temp file beside it, synced, renamed over it. The rename
/// replaces a link found at the name instead of writing through it.
void escreve(const fs::path& arquivo, std::string_view dados, mode_t modo) {
    std::string temporario = arquivo.string() + ".XXXXXX";
    const int fd = ::mkstemp(temporario.data());
    if (fd < 0) falha("não foi possível gravar " + arquivo.string());
    const bool ok = ::fchmod(fd, modo) == 0 &&
                    ::write(fd, dados.data(), dados.size()) == static_cast<ssize_t>(dados.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temporario.c_str(), arquivo.c_str()) != 0) {
        ::unlink(temporario.c_str());
        falha("não foi possível gravar " + arquivo.string());
    }
    if (const int pasta = ::open(arquivo.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); pasta >= 0) {
        ::fsync(pasta);
        ::close(pasta);
    }
}

/// A name from a certificate as it may be shown and used in a file name: printable, short.
std::string legivel(std::string_view nome, std::size_t maximo = 64) {
    std::string r;
    for (const char c : nome) r += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    if (r.size() > maximo) {
        r.resize(maximo);
        while (!r.empty() && (static_cast<unsigned char>(r.back()) & 0xc0) == 0x80) r.pop_back();  // a cut character
        if (!r.empty() && static_cast<unsigned char>(r.back()) >= 0xc0) r.pop_back();
    }
    return r;
}

/// A folder of the store is the station's account's and no one else's.
void protegePasta(const fs::path& caminho) {
    struct stat st {};
    if (::lstat(caminho.c_str(), &st) != 0) falha("não foi possível ler a pasta " + caminho.string());
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) falha(caminho.string() + " não é uma pasta (é um link ou arquivo)");
    if (st.st_uid != ::geteuid())
        falha("a pasta " + caminho.string() + " pertence a outra conta (uid " + std::to_string(st.st_uid) +
              "); o repositório deve ser só da conta da estação");
    if ((st.st_mode & 0077) != 0 && ::chmod(caminho.c_str(), 0700) != 0)
        falha("não foi possível restringir a pasta " + caminho.string());
}

/// Held while the station's key pair is looked for or made: two starts make one pair.
class Trava {
public:
    explicit Trava(const fs::path& arquivo)
        : fd_(::open(arquivo.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) falha("não foi possível travar " + arquivo.string());
    }
    ~Trava() {
        if (fd_ >= 0) ::close(fd_);  // releases the lock
    }
    Trava(const Trava&) = delete;
    Trava& operator=(const Trava&) = delete;

private:
    int fd_;
};

std::string nomeComum(X509* c) {
    char texto[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(c), NID_commonName, texto, sizeof texto);
    return texto;
}

/// Certificates of a folder, DER or PEM, one a file.
std::vector<X509Proprio> certificados(const fs::path& pasta) {
    std::vector<X509Proprio> r;
    std::error_code erro;
    for (const auto& e : fs::directory_iterator(pasta, erro)) {
        if (!e.is_regular_file()) continue;
        const std::string dados = le(e.path());
        std::unique_ptr<BIO, LiberaBio> bio(BIO_new_mem_buf(dados.data(), static_cast<int>(dados.size())));
        X509Proprio c(dados.starts_with("-----") ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)
                                                 : d2i_X509_bio(bio.get(), nullptr));
        if (c) r.push_back(std::move(c));
    }
    ERR_clear_error();  // files that are no certificate are passed over
    return r;
}

std::vector<std::unique_ptr<X509_CRL, LiberaCrl>> crls(const fs::path& pasta) {
    std::vector<std::unique_ptr<X509_CRL, LiberaCrl>> r;
    std::error_code erro;
    for (const auto& e : fs::directory_iterator(pasta, erro)) {
        if (!e.is_regular_file()) continue;
        const std::string dados = le(e.path());
        std::unique_ptr<BIO, LiberaBio> bio(BIO_new_mem_buf(dados.data(), static_cast<int>(dados.size())));
        std::unique_ptr<X509_CRL, LiberaCrl> c(dados.starts_with("-----") ? PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr)
                                                                          : d2i_X509_CRL_bio(bio.get(), nullptr));
        if (c) r.push_back(std::move(c));
    }
    ERR_clear_error();
    return r;
}

void extensao(X509* c, int nid, const std::string& valor, X509* emissor) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, emissor, c, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, LiberaExtensao> e(X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor.c_str()));
    if (!e || X509_add_ext(c, e.get(), -1) != 1) falha("extensão inválida: " + valor);
}

bool certificadoDeConfianca(int erro) {
    switch (erro) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
        return false;
    default:
        return true;
    }
}

/// What the revocation check met, for the message.
struct Revogacao {
    bool aceitaDesconhecida = false;
    std::string autoridadeSemCrl;
};

/// A CA of the chain without its CRL leaves revocation unknown: refused unless the plant
/// accepts that. The top of the chain is trusted by itself, with no authority above it.
int confereCrl(int ok, X509_STORE_CTX* ctx) {
    if (ok || X509_STORE_CTX_get_error(ctx) != X509_V_ERR_UNABLE_TO_GET_CRL) return ok;
    const int profundidade = X509_STORE_CTX_get_error_depth(ctx);
    const STACK_OF(X509)* cadeia = X509_STORE_CTX_get0_chain(ctx);
    if (cadeia && profundidade >= sk_X509_num(cadeia) - 1) return 1;
    auto* r = static_cast<Revogacao*>(X509_STORE_CTX_get_app_data(ctx));
    if (r->aceitaDesconhecida) return 1;
    if (X509* c = X509_STORE_CTX_get_current_cert(ctx); c && r->autoridadeSemCrl.empty()) {
        char texto[256] = {};
        X509_NAME_get_text_by_NID(X509_get_issuer_name(c), NID_commonName, texto, sizeof texto);
        r->autoridadeSemCrl = legivel(texto);
    }
    return 0;
}

/// The chain of a certificate built from the store and checked strictly.
class Verificacao {
public:
    Verificacao(const fs::path& raiz, const Certificado& servidor, bool aceitaRevogacaoDesconhecida)
        : loja_(X509_STORE_new()), emissores_(sk_X509_new_null()), ctx_(X509_STORE_CTX_new()) {
        revogacao_.aceitaDesconhecida = aceitaRevogacaoDesconhecida;
        if (!loja_ || !emissores_ || !ctx_) falha("sem memória");
        for (auto& c : certificados(raiz / "trusted/certs")) X509_STORE_add_cert(loja_.get(), c.get());
        for (auto& c : certificados(raiz / "issuers/certs"))
            if (sk_X509_push(emissores_.get(), c.get()) > 0) c.release();
        for (const char* pasta : {"trusted/crl", "issuers/crl"})
            for (auto& crl : crls(raiz / pasta)) X509_STORE_add_crl(loja_.get(), crl.get());
        if (X509_STORE_CTX_init(ctx_.get(), loja_.get(), servidor.x509(), emissores_.get()) != 1) falha("sem memória");
        // Not OpenSSL's strict mode: it refuses keyCertSign on a self-signed application
        // certificate, which OPC UA tools set. That issuers are CAs is checked apart.
        X509_STORE_CTX_set_flags(ctx_.get(), X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
        X509_STORE_CTX_set_app_data(ctx_.get(), &revogacao_);
        X509_STORE_CTX_set_verify_cb(ctx_.get(), confereCrl);
        ok_ = X509_verify_cert(ctx_.get()) == 1;
        erro_ = ok_ ? X509_V_OK : X509_STORE_CTX_get_error(ctx_.get());
        ERR_clear_error();
    }
    bool ok() const { return ok_; }
    int erro() const { return erro_; }
    const std::string& autoridadeSemCrl() const { return revogacao_.autoridadeSemCrl; }
    /// The server's certificate first, the trusted one last.
    const STACK_OF(X509)* cadeia() const { return X509_STORE_CTX_get0_chain(ctx_.get()); }

private:
    std::unique_ptr<X509_STORE, LiberaLoja> loja_;
    std::unique_ptr<STACK_OF(X509), LiberaPilha> emissores_;
    std::unique_ptr<X509_STORE_CTX, LiberaContextoLoja> ctx_;
    Revogacao revogacao_;
    bool ok_ = false;
    int erro_ = X509_V_OK;
};

/// What the three policies ask of a server's certificate and its chain; empty when it holds.
std::string politicaDoCertificado(const STACK_OF(X509)* cadeia) {
    X509* servidor = sk_X509_value(cadeia, 0);
    const uint32_t flags = X509_get_extension_flags(servidor);
    if (flags & EXFLAG_CA) return "é o de uma autoridade (CA), não o de um servidor";
    const int bits = EVP_PKEY_get_bits(X509_get0_pubkey(servidor));
    if (bits < 2048 || bits > 4096) return "tem chave RSA de " + std::to_string(bits) + " bits (aceitas: de 2048 a 4096)";
    if (!(flags & EXFLAG_KUSAGE)) return "não declara o uso da chave (keyUsage)";
    if ((X509_get_key_usage(servidor) & (KU_DIGITAL_SIGNATURE | KU_KEY_ENCIPHERMENT)) != (KU_DIGITAL_SIGNATURE | KU_KEY_ENCIPHERMENT))
        return "não permite à chave assinar e cifrar (keyUsage sem digitalSignature e keyEncipherment)";
    const int n = sk_X509_num(cadeia);
    for (int i = 0; i < n; ++i) {
        X509* c = sk_X509_value(cadeia, i);
        // The trusted top signs itself: that signature vouches for nothing.
        if (i > 0 && i == n - 1 && X509_check_issued(c, c) == X509_V_OK) break;
        int digesto = NID_undef, chave = NID_undef;
        OBJ_find_sigid_algs(X509_get_signature_nid(c), &digesto, &chave);
        if (digesto != NID_sha256 && digesto != NID_sha384 && digesto != NID_sha512) {
            const char* nome = OBJ_nid2sn(digesto);
            return std::string(i == 0 ? "é assinado" : "tem na cadeia um certificado assinado") + " com " +
                   (digesto == NID_undef || !nome ? std::string("algoritmo desconhecido") : std::string(nome)) +
                   " (exigido: SHA-256)";
        }
        // Strictly: CA:TRUE in its basic constraints, so a trusted PLC certificate signs no other.
        if (i > 0 && (X509_get_extension_flags(c) & (EXFLAG_BCONS | EXFLAG_CA)) != (EXFLAG_BCONS | EXFLAG_CA))
            return "foi emitido por " + legivel(nomeComum(c)) + ", que não é uma autoridade (CA)";
    }
    return {};
}

std::vector<std::string> nomesAlternativos(X509* c, int tipo) {
    std::vector<std::string> r;
    std::unique_ptr<GENERAL_NAMES, LiberaNomesGerais> nomes(
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(c, NID_subject_alt_name, nullptr, nullptr)));
    if (!nomes) return r;
    for (int i = 0; i < sk_GENERAL_NAME_num(nomes.get()); ++i) {
        const GENERAL_NAME* n = sk_GENERAL_NAME_value(nomes.get(), i);
        if (n->type != tipo) continue;
        const ASN1_STRING* s = n->d.ia5;  // URI and DNS are IA5 strings; an IP its octets
        const auto* dados = ASN1_STRING_get0_data(s);
        const auto tamanho = static_cast<std::size_t>(ASN1_STRING_length(s));
        if (tipo != GEN_IPADD) {
            r.emplace_back(reinterpret_cast<const char*>(dados), tamanho);
            continue;
        }
        char texto[64] = {};
        if (tamanho == 4) std::snprintf(texto, sizeof texto, "%u.%u.%u.%u", dados[0], dados[1], dados[2], dados[3]);
        else if (tamanho == 16) {
            std::string v6;
            for (std::size_t k = 0; k < 16; k += 2) {
                char grupo[8];
                std::snprintf(grupo, sizeof grupo, "%s%x", k ? ":" : "", (dados[k] << 8) | dados[k + 1]);
                v6 += grupo;
            }
            std::snprintf(texto, sizeof texto, "%s", v6.c_str());
        }
        if (texto[0]) r.emplace_back(texto);
    }
    return r;
}

std::vector<std::string> urisDe(X509* c) { return nomesAlternativos(c, GEN_URI); }

std::string hostLocal() {
    char nome[256] = {};
    if (::gethostname(nome, sizeof nome - 1) != 0 || !nome[0]) return "localhost";
    return nome;
}

/// Keeps the newest kMaxRejeitados: a rogue on the network may present certificates without end.
void limitaRejeitados(const fs::path& pasta) {
    std::vector<std::pair<fs::file_time_type, fs::path>> arquivos;
    std::error_code erro;
    for (const auto& e : fs::directory_iterator(pasta, erro))
        if (e.is_regular_file(erro)) arquivos.emplace_back(e.last_write_time(erro), e.path());
    if (arquivos.size() <= Pki::kMaxRejeitados) return;
    std::sort(arquivos.begin(), arquivos.end());
    for (std::size_t i = 0; i + Pki::kMaxRejeitados < arquivos.size(); ++i) fs::remove(arquivos[i].second, erro);
}

}  // namespace

Identificacao criaCertificado(const DadosCertificado& d, const Identificacao* emissor) {
    std::unique_ptr<EVP_PKEY_CTX, LiberaContextoChave> kctx(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
    EVP_PKEY* gerada = nullptr;
    if (!kctx || EVP_PKEY_keygen_init(kctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_keygen_bits(kctx.get(), d.bits) <= 0 ||
        EVP_PKEY_keygen(kctx.get(), &gerada) <= 0)
        falha("não foi possível gerar a chave RSA");
    ChaveRsa chave(gerada);

    X509Proprio c(X509_new());
    if (!c || X509_set_version(c.get(), 2) != 1) falha("não foi possível criar");
    const Bytes serie = aleatorios(16);
    std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(serie.data()), 16, nullptr), &BN_free);
    BN_clear_bit(bn.get(), 127);  // a positive serial number
    BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(c.get()));
    const auto segundos = [](std::chrono::system_clock::time_point t) { return std::chrono::system_clock::to_time_t(t); };
    ASN1_TIME_set(X509_getm_notBefore(c.get()), segundos(d.inicio));
    ASN1_TIME_set(X509_getm_notAfter(c.get()), segundos(d.fim));
    X509_NAME* nome = X509_get_subject_name(c.get());
    const auto campo = [&](const char* k, const std::string& v) {
        X509_NAME_add_entry_by_txt(nome, k, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(v.c_str()), -1, -1, 0);
    };
    campo("CN", d.nome);
    campo("O", "producao_automatica");
    if (!d.dns.empty()) campo("DC", d.dns.front());
    X509* assinante = emissor ? emissor->certificado.x509() : c.get();
    X509_set_issuer_name(c.get(), X509_get_subject_name(assinante));
    X509_set_pubkey(c.get(), chave.get());

    std::string alternativos = "URI:" + d.uri;
    for (const std::string& n : d.dns) alternativos += ",DNS:" + n;
    for (const std::string& n : d.ips) alternativos += ",IP:" + n;
    extensao(c.get(), NID_subject_key_identifier, "hash", assinante);
    extensao(c.get(), NID_authority_key_identifier, "keyid:always", assinante);
    if (d.autoridade) {
        extensao(c.get(), NID_basic_constraints, "critical,CA:TRUE", assinante);
        extensao(c.get(), NID_key_usage, "critical,keyCertSign,cRLSign", assinante);
    } else {
        extensao(c.get(), NID_basic_constraints, "critical,CA:FALSE", assinante);
        extensao(c.get(), NID_key_usage, "critical,digitalSignature,nonRepudiation,keyEncipherment,dataEncipherment,keyCertSign",
                 assinante);
        extensao(c.get(), NID_ext_key_usage, "serverAuth,clientAuth", assinante);
    }
    extensao(c.get(), NID_subject_alt_name, alternativos, assinante);
    if (X509_sign(c.get(), emissor ? emissor->chave.get() : chave.get(), EVP_sha256()) <= 0) falha("não foi possível assinar");

    unsigned char* der = nullptr;
    const int n = i2d_X509(c.get(), &der);
    if (n <= 0) falha("não foi possível codificar");
    Bytes bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(n));
    OPENSSL_free(der);
    return {Certificado(std::move(bytes)), std::move(chave)};
}

void grava(const Identificacao& id, const std::string& certificado, const std::string& chave) {
    std::unique_ptr<BIO, LiberaBio> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), id.chave.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        falha("não foi possível codificar a chave");
    char* dados = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &dados);
    escreve(chave, std::string_view(dados, static_cast<std::size_t>(n)), 0600);
    escreve(certificado, id.certificado.der(), 0644);
}

std::string impressaoHex(const Certificado& c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string r;
    for (unsigned char b : c.impressao()) {
        r += kHex[b >> 4];
        r += kHex[b & 0xf];
    }
    return r;
}

Pki::Pki(std::string pasta, RegrasCertificado regras) : pasta_(std::move(pasta)), regras_(regras) {
    std::error_code erro;
    for (const char* p : kPastas) {
        const fs::path caminho = fs::path(pasta_) / p;
        fs::create_directories(caminho, erro);
        if (erro) falha("não foi possível criar a pasta " + caminho.string() + ": " + erro.message());
    }
    // Every folder of the store, and the store itself, for the station's account only.
    protegePasta(pasta_);
    for (const char* p : kPastas) {
        const fs::path caminho = fs::path(pasta_) / p;
        protegePasta(caminho.parent_path());
        protegePasta(caminho);
    }
}

std::string Pki::pastaPadrao() {
    // Never a shared temporary folder: anyone there could plant a trusted certificate.
    const char* dados = std::getenv("XDG_DATA_HOME");
    fs::path base;
    if (dados && *dados) base = dados;
    else if (const char* casa = std::getenv("HOME"); casa && *casa) base = fs::path(casa) / ".local/share";
    else if (const char* estado = std::getenv("STATE_DIRECTORY"); estado && *estado)
        return (fs::path(std::string(estado).substr(0, std::string(estado).find(':'))) / "pki").string();
    else
        throw ErroUA("certificado OPC UA: a conta da estação não tem pasta própria (sem HOME nem StateDirectory); "
                     "indique o repositório de certificados com opc-pki (WTCLIENT_PKI)");
    return (base / "producao-automatica/pki").string();
}

std::string Pki::arquivoCertificado() const {
    return (fs::path(pasta_) / "own/certs" / (std::string(kNomeCertificado) + ".der")).string();
}

Identificacao carrega(const std::string& certificado, const std::string& chave) {
    const std::string pem = le(chave);
    std::unique_ptr<BIO, LiberaBio> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    ChaveRsa k(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!k) falha("chave privada ilegível em " + chave);
    const std::string dados = le(certificado);
    std::unique_ptr<BIO, LiberaBio> bioCertificado(BIO_new_mem_buf(dados.data(), static_cast<int>(dados.size())));
    const X509Proprio x(dados.starts_with("-----") ? PEM_read_bio_X509(bioCertificado.get(), nullptr, nullptr, nullptr)
                                                   : d2i_X509_bio(bioCertificado.get(), nullptr));
    if (!x) falha("certificado ilegível em " + certificado);
    unsigned char* der = nullptr;
    const int n = i2d_X509(x.get(), &der);
    if (n <= 0) falha("certificado ilegível em " + certificado);
    Certificado c(Bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(n)));
    OPENSSL_free(der);
    if (X509_check_private_key(c.x509(), k.get()) != 1) falha("a chave em " + chave + " não é a do certificado " + certificado);
    return {std::move(c), std::move(k)};
}

std::shared_ptr<const Identificacao> Pki::propria() {
    if (propria_) return propria_;
    const fs::path certificado = arquivoCertificado();
    const fs::path chave = fs::path(pasta_) / "own/private" / (std::string(kNomeCertificado) + ".pem");
    const Trava trava(fs::path(pasta_) / "own/private/.trava");
    const bool temCertificado = fs::exists(fs::symlink_status(certificado));
    const bool temChave = fs::exists(fs::symlink_status(chave));
    if (temCertificado != temChave)
        falha("o par de chaves da estação está pela metade: existe " + (temChave ? chave : certificado).string() +
              " mas falta " + (temChave ? certificado : chave).string() +
              ". Restaure o arquivo que falta ou apague o outro para a estação fazer um par novo (e entregue o novo certificado ao servidor)");
    if (temChave) {
        struct stat st {};
        if (::lstat(chave.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            falha("a chave privada " + chave.string() + " não é um arquivo da conta da estação");
        if ((st.st_mode & 0077) != 0 && ::chmod(chave.c_str(), 0600) != 0) falha("não foi possível restringir " + chave.string());
        propria_ = std::make_shared<const Identificacao>(carrega(certificado.string(), chave.string()));
        return propria_;
    }
    DadosCertificado d;
    const std::string host = hostLocal();
    d.nome = "producao_automatica WTClient@" + host;
    d.uri = kUriAplicacao;
    d.dns = {host};
    auto nova = std::make_shared<Identificacao>(criaCertificado(d));
    grava(*nova, certificado, chave);
    propria_ = std::move(nova);
    return propria_;
}

bool Pki::confia(const Certificado& servidor) const {
    return Verificacao(pasta_, servidor, true).ok();
}

void Pki::confere(const Certificado& servidor, std::string_view uriAplicacao, std::string_view host) const {
    const fs::path raiz(pasta_);
    const Verificacao v(raiz, servidor, regras_.aceitaRevogacaoDesconhecida);
    const std::string nome = legivel(nomeComum(servidor.x509()));
    const std::string impressao = impressaoHex(servidor);
    const std::string quem = "o certificado do servidor OPC UA (" + nome + ", SHA-1 " + impressao + ")";
    if (!v.ok()) {
        const int erro = v.erro();
        if (!certificadoDeConfianca(erro)) {
            // A name the certificate chose, cut to a safe file name before it meets the path.
            std::string arquivo = legivel(nome, 48) + "_" + impressao + ".der";
            for (char& c : arquivo)
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
            arquivo.replace(arquivo.size() - 4, 1, ".");
            const fs::path destino = raiz / "rejected/certs" / arquivo;
            escreve(destino, servidor.der(), 0600);
            limitaRejeitados(raiz / "rejected/certs");
            throw ErroUA(quem + " não é de confiança desta estação; foi copiado para " + destino.string() +
                         ". Se for o do servidor certo, mova-o para " + (raiz / "trusted/certs").string() +
                         " e conecte de novo");
        }
        std::string motivo;
        switch (erro) {
        case X509_V_ERR_CERT_HAS_EXPIRED: motivo = "está vencido"; break;
        case X509_V_ERR_CERT_NOT_YET_VALID: motivo = "ainda não está em vigor"; break;
        case X509_V_ERR_CERT_REVOKED: motivo = "foi revogado"; break;
        case X509_V_ERR_INVALID_CA: motivo = "foi emitido por um certificado que não é de uma autoridade (CA)"; break;
        case X509_V_ERR_UNABLE_TO_GET_CRL:
            motivo = "tem revogação desconhecida: falta a lista de revogação (CRL) da autoridade " + v.autoridadeSemCrl() +
                     " em " + (raiz / "trusted/crl").string() + " ou " + (raiz / "issuers/crl").string() +
                     " (opc-accept-unknown-revocation=1 aceita a falta)";
            break;
        default: motivo = "é inválido: " + std::string(X509_verify_cert_error_string(erro)); break;
        }
        throw ErroUA(quem + " " + motivo);
    }
    if (const std::string motivo = politicaDoCertificado(v.cadeia()); !motivo.empty()) throw ErroUA(quem + " " + motivo);
    const auto uris = urisDe(servidor.x509());
    if (std::find(uris.begin(), uris.end(), uriAplicacao) == uris.end())
        throw ErroUA("o certificado do servidor OPC UA (" + nome + ") não é o da aplicação " + legivel(uriAplicacao, 256) +
                     " que o servidor diz ser" + (uris.empty() ? std::string() : " (o certificado diz " + legivel(uris.front(), 256) + ")"));
    const std::string h(host);
    if (X509_check_host(servidor.x509(), h.c_str(), h.size(), 0, nullptr) == 1 || X509_check_ip_asc(servidor.x509(), h.c_str(), 0) == 1)
        return;
    // The standard lets an application suppress this one check; only for a certificate the
    // plant trusts by itself, not one any CA of the store could have issued.
    const bool porSiMesmo = sk_X509_num(v.cadeia()) == 1;
    if (regras_.aceitaOutroHost && porSiMesmo) return;
    std::string nomes;
    for (const int tipo : {GEN_DNS, GEN_IPADD})
        for (const std::string& n : nomesAlternativos(servidor.x509(), tipo)) nomes += (nomes.empty() ? "" : ", ") + legivel(n);
    throw ErroUA("o certificado do servidor OPC UA (" + nome + ") não vale para o endereço " + h + ": ele vale para " +
                 (nomes.empty() ? std::string("nenhum nome nem endereço") : nomes) +
                 ". Use um desses no endpoint da linha (opc-endpoints)" +
                 (porSiMesmo ? std::string(", ou aceite a diferença para este certificado com opc-accept-host-mismatch=1")
                             : std::string()));
}

std::string Pki::arquivoComissionado(std::string_view url) const {
    const Bytes h = sha1(url);
    std::string nome;
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned char b : h) {
        nome += kHex[b >> 4];
        nome += kHex[b & 0xf];
    }
    return (fs::path(pasta_) / "commissioned" / (nome + ".txt")).string();
}

std::optional<Comissionado> Pki::comissionado(std::string_view url) const {
    const std::string arquivo = arquivoComissionado(url);
    std::ifstream in(arquivo);
    if (!in) return std::nullopt;
    std::string linhaUrl, uri, modo;
    std::getline(in, linhaUrl);
    std::getline(in, uri);
    std::getline(in, modo);
    const Politica* p = politica(uri);
    // A record the station cannot read holds the endpoint to the most it can speak.
    if (linhaUrl != url || !p || p->nenhuma() || (modo != "2" && modo != "3"))
        return Comissionado{politica("Aes256_Sha256_RsaPss"), Modo::Cifrado, arquivo};
    return Comissionado{p, static_cast<Modo>(std::stoi(modo)), arquivo};
}

void Pki::comissiona(std::string_view url, const Politica& p, Modo modo) {
    if (p.nenhuma() || modo == Modo::Nenhum) return;
    Comissionado novo{&p, modo, {}};
    if (const auto antes = comissionado(url)) {
        if (antes->politica->forca >= p.forca && antes->modo >= modo) return;
        if (antes->politica->forca > p.forca) novo.politica = antes->politica;
        if (antes->modo > modo) novo.modo = antes->modo;
    }
    escreve(arquivoComissionado(url),
            std::string(url) + "\n" + novo.politica->uri + "\n" + std::to_string(static_cast<int>(novo.modo)) + "\n", 0600);
}

}  // namespace opc::ua

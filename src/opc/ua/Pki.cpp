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

constexpr const char* kPastas[] = {"own/certs",    "own/private",   "trusted/certs", "trusted/crl",
                                   "issuers/certs", "issuers/crl", "rejected/certs"};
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

void escreve(const fs::path& arquivo, std::string_view dados, mode_t modo) {
    const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, modo);
    if (fd < 0) falha("não foi possível gravar " + arquivo.string());
    const bool ok = ::fchmod(fd, modo) == 0 && ::write(fd, dados.data(), dados.size()) == static_cast<ssize_t>(dados.size());
    ::close(fd);
    if (!ok) falha("não foi possível gravar " + arquivo.string());
}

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

/// A trusted authority that publishes no CRL is not a revoked one.
int aceitaSemCrl(int ok, X509_STORE_CTX* ctx) {
    return ok || X509_STORE_CTX_get_error(ctx) == X509_V_ERR_UNABLE_TO_GET_CRL ? 1 : 0;
}

std::vector<std::string> urisDe(X509* c) {
    std::vector<std::string> r;
    std::unique_ptr<GENERAL_NAMES, LiberaNomesGerais> nomes(
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(c, NID_subject_alt_name, nullptr, nullptr)));
    if (!nomes) return r;
    for (int i = 0; i < sk_GENERAL_NAME_num(nomes.get()); ++i) {
        const GENERAL_NAME* n = sk_GENERAL_NAME_value(nomes.get(), i);
        if (n->type != GEN_URI) continue;
        const ASN1_IA5STRING* s = n->d.uniformResourceIdentifier;
        r.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)), static_cast<std::size_t>(ASN1_STRING_length(s)));
    }
    return r;
}

std::string hostLocal() {
    char nome[256] = {};
    if (::gethostname(nome, sizeof nome - 1) != 0 || !nome[0]) return "localhost";
    return nome;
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

Pki::Pki(std::string pasta) : pasta_(std::move(pasta)) {
    std::error_code erro;
    for (const char* p : kPastas) {
        const fs::path caminho = fs::path(pasta_) / p;
        fs::create_directories(caminho, erro);
        if (erro) falha("não foi possível criar a pasta " + caminho.string() + ": " + erro.message());
    }
    // Every folder of the store, and the store itself, for the station's account only.
    ::chmod(pasta_.c_str(), 0700);
    for (const char* p : kPastas) {
        const fs::path caminho = fs::path(pasta_) / p;
        ::chmod(caminho.c_str(), 0700);
        ::chmod(caminho.parent_path().c_str(), 0700);
    }
}

std::string Pki::pastaPadrao() {
    const char* dados = std::getenv("XDG_DATA_HOME");
    fs::path base;
    if (dados && *dados) base = dados;
    else if (const char* casa = std::getenv("HOME"); casa && *casa) base = fs::path(casa) / ".local/share";
    else base = fs::temp_directory_path();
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
    if (fs::exists(certificado) && fs::exists(chave)) {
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

void Pki::confere(const Certificado& servidor, std::string_view uriAplicacao, std::string_view host) const {
    const fs::path raiz(pasta_);
    std::unique_ptr<X509_STORE, LiberaLoja> loja(X509_STORE_new());
    std::unique_ptr<STACK_OF(X509), LiberaPilha> emissores(sk_X509_new_null());
    if (!loja || !emissores) falha("sem memória");
    for (auto& c : certificados(raiz / "trusted/certs")) X509_STORE_add_cert(loja.get(), c.get());
    for (auto& c : certificados(raiz / "issuers/certs"))
        if (sk_X509_push(emissores.get(), c.get()) > 0) c.release();
    bool comCrl = false;
    for (const char* pasta : {"trusted/crl", "issuers/crl"})
        for (auto& crl : crls(raiz / pasta)) comCrl = X509_STORE_add_crl(loja.get(), crl.get()) == 1 || comCrl;

    std::unique_ptr<X509_STORE_CTX, LiberaContextoLoja> ctx(X509_STORE_CTX_new());
    if (!ctx || X509_STORE_CTX_init(ctx.get(), loja.get(), servidor.x509(), emissores.get()) != 1) falha("sem memória");
    unsigned long flags = X509_V_FLAG_PARTIAL_CHAIN;
    if (comCrl) flags |= X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL;
    X509_STORE_CTX_set_flags(ctx.get(), flags);
    X509_STORE_CTX_set_verify_cb(ctx.get(), aceitaSemCrl);
    const std::string nome = nomeComum(servidor.x509());
    const std::string impressao = impressaoHex(servidor);
    if (X509_verify_cert(ctx.get()) != 1) {
        const int erro = X509_STORE_CTX_get_error(ctx.get());
        ERR_clear_error();
        if (!certificadoDeConfianca(erro)) {
            std::string arquivo = nome + "_" + impressao + ".der";
            for (char& c : arquivo)
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
            const fs::path rejeitado = raiz / "rejected/certs" / arquivo;
            escreve(rejeitado, servidor.der(), 0600);
            throw ErroUA("o certificado do servidor OPC UA (" + nome + ", SHA-1 " + impressao +
                         ") não é de confiança desta estação; foi copiado para " + rejeitado.string() +
                         ". Se for o do servidor certo, mova-o para " + (raiz / "trusted/certs").string() +
                         " e conecte de novo");
        }
        std::string motivo;
        switch (erro) {
        case X509_V_ERR_CERT_HAS_EXPIRED: motivo = "está vencido"; break;
        case X509_V_ERR_CERT_NOT_YET_VALID: motivo = "ainda não está em vigor"; break;
        case X509_V_ERR_CERT_REVOKED: motivo = "foi revogado"; break;
        default: motivo = "é inválido: " + std::string(X509_verify_cert_error_string(erro)); break;
        }
        throw ErroUA("o certificado do servidor OPC UA (" + nome + ", SHA-1 " + impressao + ") " + motivo);
    }
    const auto uris = urisDe(servidor.x509());
    if (std::find(uris.begin(), uris.end(), uriAplicacao) == uris.end())
        throw ErroUA("o certificado do servidor OPC UA (" + nome + ") não é o da aplicação " + std::string(uriAplicacao) +
                     " que o servidor diz ser" + (uris.empty() ? std::string() : " (o certificado diz " + uris.front() + ")"));
    const std::string h(host);
    if (X509_check_host(servidor.x509(), h.c_str(), h.size(), 0, nullptr) != 1 && X509_check_ip_asc(servidor.x509(), h.c_str(), 0) != 1)
        throw ErroUA("o certificado do servidor OPC UA (" + nome + ") não vale para o endereço " + h);
}

}  // namespace opc::ua

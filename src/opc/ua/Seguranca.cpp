#include "opc/ua/Seguranca.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace opc::ua {

namespace {

constexpr Politica kNenhuma{kPoliticaNenhuma, "None", 0, 0, 0, false, false, "", ""};
constexpr const char* kRsaSha256 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
constexpr const char* kRsaOaep = "http://www.w3.org/2001/04/xmlenc#rsa-oaep";
constexpr Politica kPoliticas[] = {
    {"http://opcfoundation.org/UA/SecurityPolicy#Aes256_Sha256_RsaPss", "Aes256_Sha256_RsaPss", 3, 32, 32, true, true,
     "http://opcfoundation.org/UA/security/rsa-pss-sha2-256", "http://opcfoundation.org/UA/security/rsa-oaep-sha2-256"},
    {"http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256", "Basic256Sha256", 2, 32, 32, false, false, kRsaSha256,
     kRsaOaep},
    {"http://opcfoundation.org/UA/SecurityPolicy#Aes128_Sha256_RsaOaep", "Aes128_Sha256_RsaOaep", 1, 32, 16, false, false,
     kRsaSha256, kRsaOaep},
};

constexpr std::size_t kBlocoAes = 16;
constexpr std::size_t kAssinaturaSimetrica = 32;

struct LiberaContexto {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct LiberaDigest {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct LiberaCifra {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Contexto = std::unique_ptr<EVP_PKEY_CTX, LiberaContexto>;

const unsigned char* u(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* u(Bytes& s) { return reinterpret_cast<unsigned char*>(s.data()); }

}  // namespace

Apaga::~Apaga() { OPENSSL_cleanse(segredo_.data(), segredo_.size()); }

namespace {

[[noreturn]] void falha(const char* oque) {
    ERR_clear_error();
    throw ErroUA(std::string("falha de criptografia OPC UA: ") + oque);
}

Bytes hmacSha256(std::string_view chave, std::string_view dados) {
    Bytes r(32, '\0');
    unsigned int n = 0;
    if (!HMAC(EVP_sha256(), chave.data(), static_cast<int>(chave.size()), u(dados), dados.size(), u(r), &n) || n != r.size())
        falha("HMAC");
    return r;
}

std::size_t sobraOaep(const Politica& p) { return p.oaepSha256 ? 66 : 42; }

void preparaOaep(EVP_PKEY_CTX* c, const Politica& p) {
    if (EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_OAEP_PADDING) <= 0) falha("OAEP");
    if (p.oaepSha256 && (EVP_PKEY_CTX_set_rsa_oaep_md(c, EVP_sha256()) <= 0 || EVP_PKEY_CTX_set_rsa_mgf1_md(c, EVP_sha256()) <= 0))
        falha("OAEP SHA-256");
}

void preparaAssinatura(EVP_PKEY_CTX* c, const Politica& p) {
    if (!p.pss) return;
    if (EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_PSS_PADDING) <= 0 || EVP_PKEY_CTX_set_rsa_pss_saltlen(c, RSA_PSS_SALTLEN_DIGEST) <= 0)
        falha("PSS");
}

Bytes aesCbc(bool cifra, const ChavesSimetricas& k, std::string_view dados) {
    std::unique_ptr<EVP_CIPHER_CTX, LiberaCifra> c(EVP_CIPHER_CTX_new());
    const EVP_CIPHER* tipo = k.cifra.size() == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
    if (!c || EVP_CipherInit_ex(c.get(), tipo, nullptr, u(k.cifra), u(k.iv), cifra ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(c.get(), 0) != 1)
        falha("AES");
    Bytes r(dados.size() + kBlocoAes, '\0');
    int n = 0, fim = 0;
    if (EVP_CipherUpdate(c.get(), u(r), &n, u(dados), static_cast<int>(dados.size())) != 1 ||
        EVP_CipherFinal_ex(c.get(), u(r) + n, &fim) != 1)
        falha("AES");
    r.resize(static_cast<std::size_t>(n + fim));
    return r;
}

uint32_t tamanhoDe(std::string_view pedaco) { return Leitor(pedaco.substr(4, 4)).u32(); }

void defineTamanho(Bytes& pedaco) {
    Escritor e;
    e.u32(static_cast<uint32_t>(pedaco.size()));
    pedaco.replace(4, 4, e.dados());
}

}  // namespace

void LiberaChave::operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
void LiberaX509::operator()(X509* c) const { X509_free(c); }

const Politica& politicaNenhuma() { return kNenhuma; }

const Politica* politica(std::string_view uriOuNome) {
    if (uriOuNome == kNenhuma.uri || uriOuNome == kNenhuma.nome) return &kNenhuma;
    for (const Politica& p : kPoliticas)
        if (uriOuNome == p.uri || uriOuNome == p.nome) return &p;
    return nullptr;
}

Bytes aleatorios(std::size_t n) {
    Bytes r(n, '\0');
    if (n && RAND_bytes(u(r), static_cast<int>(n)) != 1) falha("números aleatórios");
    return r;
}

Bytes sha1(std::string_view dados) {
    Bytes r(20, '\0');
    unsigned int n = 0;
    if (EVP_Digest(dados.data(), dados.size(), u(r), &n, EVP_sha1(), nullptr) != 1) falha("SHA-1");
    return r;
}

Bytes pSha256(std::string_view segredo, std::string_view semente, std::size_t tamanho) {
    Bytes r;
    Bytes a = hmacSha256(segredo, semente);
    while (r.size() < tamanho) {
        r += hmacSha256(segredo, a + Bytes(semente));
        a = hmacSha256(segredo, a);
    }
    r.resize(tamanho);
    return r;
}

Certificado::Certificado(Bytes der) {
    // A peer may send its chain after its own certificate: only the first is its own.
    const unsigned char* p = u(der);
    x509_.reset(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    if (!x509_) throw ErroUA("certificado OPC UA ilegível");
    der.resize(static_cast<std::size_t>(p - u(der)));
    der_ = std::move(der);
    if (EVP_PKEY_get_base_id(chave()) != EVP_PKEY_RSA) throw ErroUA("certificado OPC UA sem chave RSA");
}

EVP_PKEY* Certificado::chave() const { return X509_get0_pubkey(x509_.get()); }

std::size_t Certificado::bytesChave() const { return ua::bytesChave(chave()); }

std::size_t bytesChave(EVP_PKEY* chave) { return chave ? static_cast<std::size_t>(EVP_PKEY_get_size(chave)) : 0; }

Bytes cifraRsa(const Politica& p, EVP_PKEY* publica, std::string_view dados) {
    const std::size_t bloco = bytesChave(publica);
    if (bloco <= sobraOaep(p)) falha("chave RSA pequena demais");
    const std::size_t claro = bloco - sobraOaep(p);
    Contexto c(EVP_PKEY_CTX_new(publica, nullptr));
    if (!c || EVP_PKEY_encrypt_init(c.get()) <= 0) falha("RSA");
    preparaOaep(c.get(), p);
    Bytes r;
    for (std::size_t i = 0; i < dados.size(); i += claro) {
        const std::string_view parte = dados.substr(i, claro);
        Bytes saida(bloco, '\0');
        std::size_t n = saida.size();
        if (EVP_PKEY_encrypt(c.get(), u(saida), &n, u(parte), parte.size()) <= 0 || n != bloco) falha("cifra RSA");
        r += saida;
    }
    return r;
}

Bytes decifraRsa(const Politica& p, EVP_PKEY* privada, std::string_view dados) {
    const std::size_t bloco = bytesChave(privada);
    if (bloco == 0 || dados.size() % bloco != 0) throw ErroUA("bloco cifrado OPC UA de tamanho inválido");
    Contexto c(EVP_PKEY_CTX_new(privada, nullptr));
    if (!c || EVP_PKEY_decrypt_init(c.get()) <= 0) falha("RSA");
    preparaOaep(c.get(), p);
    Bytes r;
    for (std::size_t i = 0; i < dados.size(); i += bloco) {
        Bytes saida(bloco, '\0');
        std::size_t n = saida.size();
        if (EVP_PKEY_decrypt(c.get(), u(saida), &n, u(dados.substr(i, bloco)), bloco) <= 0) {
            ERR_clear_error();  // a hostile chunk leaves nothing behind for later calls to trip on
            throw ErroUA("pedaço OPC UA que não se decifra com a chave desta estação");
        }
        saida.resize(n);
        r += saida;
    }
    return r;
}

Bytes assinaRsa(const Politica& p, EVP_PKEY* privada, std::string_view dados) {
    std::unique_ptr<EVP_MD_CTX, LiberaDigest> md(EVP_MD_CTX_new());
    EVP_PKEY_CTX* c = nullptr;  // owned by md
    if (!md || EVP_DigestSignInit(md.get(), &c, EVP_sha256(), nullptr, privada) != 1) falha("assinatura RSA");
    preparaAssinatura(c, p);
    std::size_t n = 0;
    if (EVP_DigestSign(md.get(), nullptr, &n, u(dados), dados.size()) != 1) falha("assinatura RSA");
    Bytes r(n, '\0');
    if (EVP_DigestSign(md.get(), u(r), &n, u(dados), dados.size()) != 1) falha("assinatura RSA");
    r.resize(n);
    return r;
}

bool confereRsa(const Politica& p, EVP_PKEY* publica, std::string_view dados, std::string_view assinatura) {
    std::unique_ptr<EVP_MD_CTX, LiberaDigest> md(EVP_MD_CTX_new());
    EVP_PKEY_CTX* c = nullptr;  // owned by md
    if (!md || EVP_DigestVerifyInit(md.get(), &c, EVP_sha256(), nullptr, publica) != 1) falha("assinatura RSA");
    preparaAssinatura(c, p);
    const bool valida = EVP_DigestVerify(md.get(), u(assinatura), assinatura.size(), u(dados), dados.size()) == 1;
    if (!valida) ERR_clear_error();
    return valida;
}

ChavesSimetricas derivaChaves(const Politica& p, std::string_view segredo, std::string_view semente) {
    const Bytes k = pSha256(segredo, semente, p.chaveAssinatura + p.chaveCifra + kBlocoAes);
    return {k.substr(0, p.chaveAssinatura), k.substr(p.chaveAssinatura, p.chaveCifra),
            k.substr(p.chaveAssinatura + p.chaveCifra)};
}

// ---------------------------------------------------------------- chunks

Protecao::Protecao(const Politica& p, Modo modo, std::shared_ptr<const Identificacao> propria,
                   std::shared_ptr<const Certificado> servidor)
    : politica_(&p), modo_(modo), propria_(std::move(propria)), servidor_(std::move(servidor)) {
    if (!nenhuma() && (!propria_ || !servidor_ || modo_ == Modo::Nenhum)) throw ErroUA("canal seguro OPC UA sem certificados");
}

void Protecao::chaves(uint32_t token, std::string_view nonceCliente, std::string_view nonceServidor) {
    if (nenhuma()) return;
    // Only the token before this one can still come from the server.
    std::erase_if(recepcao_, [&](const auto& k) { return k.first != token_; });
    envio_.clear();
    envio_.emplace(token, derivaChaves(*politica_, nonceServidor, nonceCliente));
    recepcao_.insert_or_assign(token, derivaChaves(*politica_, nonceCliente, nonceServidor));
    token_ = token;
}

Bytes Protecao::cabecalhoSeguranca(std::string_view tipo, uint32_t token) const {
    Escritor e;
    if (tipo != "OPN") {
        e.u32(token);
    } else if (nenhuma()) {
        e.texto(kPoliticaNenhuma);
        e.textoNulo();
        e.textoNulo();
    } else {
        e.texto(politica_->uri);
        e.bytes(propria_->certificado.der());
        e.bytes(servidor_->impressao());
    }
    return e.leva();
}

Bytes Protecao::pedaco(std::string_view tipo, char final, uint32_t canal, uint32_t token, Sequencia seq,
                       std::string_view corpo) const {
    Escritor e;
    e.bruto(tipo);
    e.u8(static_cast<uint8_t>(final));
    e.u32(0);
    e.u32(canal);
    e.bruto(cabecalhoSeguranca(tipo, token));
    const std::size_t inicio = e.tamanho();
    e.u32(seq.numero);
    e.u32(seq.pedido);
    e.bruto(corpo);
    if (nenhuma()) {
        e.u32Em(4, static_cast<uint32_t>(e.tamanho()));
        return e.leva();
    }
    const bool assimetrico = tipo == "OPN";
    // OpenSecureChannel is encrypted in both modes; the rest only in SignAndEncrypt.
    const bool cifra = assimetrico || modo_ == Modo::Cifrado;
    const std::size_t assinatura = assimetrico ? bytesChave(propria_->chave.get()) : kAssinaturaSimetrica;
    std::size_t total = e.tamanho() + assinatura;
    if (cifra) {
        const std::size_t blocoCifrado = assimetrico ? servidor_->bytesChave() : kBlocoAes;
        const std::size_t blocoClaro = assimetrico ? blocoCifrado - sobraOaep(*politica_) : kBlocoAes;
        const bool extra = assimetrico && blocoCifrado > 256;
        const std::size_t conteudo = e.tamanho() - inicio + 1 + (extra ? 1 : 0) + assinatura;
        const std::size_t enchimento = (blocoClaro - conteudo % blocoClaro) % blocoClaro;
        for (std::size_t i = 0; i <= enchimento; ++i) e.u8(static_cast<uint8_t>(enchimento & 0xff));
        if (extra) e.u8(static_cast<uint8_t>(enchimento >> 8));
        total = inicio + (conteudo + enchimento) / blocoClaro * blocoCifrado;
    }
    e.u32Em(4, static_cast<uint32_t>(total));
    Bytes dados = e.leva();
    const Bytes sinal = assimetrico ? assinaRsa(*politica_, propria_->chave.get(), dados)
                                    : hmacSha256(envio_.at(token).assinatura, dados);
    if (sinal.size() != assinatura) falha("tamanho de assinatura");
    if (!cifra) return dados + sinal;
    const std::string_view claro = std::string_view(dados).substr(inicio);
    const Bytes cifrado = assimetrico ? cifraRsa(*politica_, servidor_->chave(), Bytes(claro) + sinal)
                                      : aesCbc(true, envio_.at(token), Bytes(claro) + sinal);
    dados.resize(inicio);
    dados += cifrado;
    if (dados.size() != total) falha("tamanho de pedaço cifrado");
    return dados;
}

std::vector<Bytes> Protecao::pedacos(std::string_view tipo, uint32_t canal, uint32_t token, uint32_t pedido,
                                     const std::function<uint32_t()>& sequencia, std::string_view corpo,
                                     std::size_t maxPedaco) const {
    const bool assimetrico = tipo == "OPN";
    const std::size_t cabecalho = kCabecalhoPedaco + 4 + cabecalhoSeguranca(tipo, token).size();
    std::size_t util = maxPedaco > cabecalho ? maxPedaco - cabecalho : 0;
    if (!nenhuma()) {
        const std::size_t assinatura = assimetrico ? bytesChave(propria_->chave.get()) : kAssinaturaSimetrica;
        if (assimetrico || modo_ == Modo::Cifrado) {
            const std::size_t blocoCifrado = assimetrico ? servidor_->bytesChave() : kBlocoAes;
            const std::size_t blocoClaro = assimetrico ? blocoCifrado - sobraOaep(*politica_) : kBlocoAes;
            const std::size_t enchimento = 1 + (assimetrico && blocoCifrado > 256 ? 1 : 0);
            util = util / blocoCifrado * blocoClaro;
            util = util > assinatura + enchimento ? util - assinatura - enchimento : 0;
        } else {
            util = util > assinatura ? util - assinatura : 0;
        }
    }
    if (util <= 8) throw ErroUA("buffer do servidor OPC UA pequeno demais para um pedaço");
    const std::size_t porPedaco = util - 8;
    std::vector<Bytes> r;
    std::size_t i = 0;
    do {
        const std::string_view parte = corpo.substr(i, porPedaco);
        i += parte.size();
        r.push_back(pedaco(tipo, i < corpo.size() ? 'C' : 'F', canal, token, {sequencia(), pedido}, parte));
    } while (i < corpo.size());
    return r;
}

Bytes Protecao::abre(std::string_view pedaco) const {
    if (nenhuma()) return Bytes(pedaco);
    if (pedaco.size() < kCabecalhoPedaco + 8 || tamanhoDe(pedaco) != pedaco.size())
        throw ErroUA("pedaço OPC UA de tamanho diferente do anunciado");
    return pedaco.substr(0, 3) == "OPN" ? abreAssimetrico(pedaco) : abreSimetrico(pedaco);
}

namespace {

/// Strips and checks the padding at the end of plain (signature already taken off):
/// every byte of it holds its size, so a wrong key or a forged chunk shows here.
std::size_t enchimento(std::string_view claro, bool extra) {
    const std::size_t fixos = 8 + 1 + (extra ? 1 : 0);
    if (claro.size() < fixos) throw ErroUA("pedaço OPC UA curto demais");
    const auto baixo = static_cast<unsigned char>(claro[claro.size() - 1 - (extra ? 1 : 0)]);
    const std::size_t n = baixo | (extra ? static_cast<std::size_t>(static_cast<unsigned char>(claro.back())) << 8 : 0);
    if (claro.size() < fixos + n) throw ErroUA("enchimento de pedaço OPC UA inválido");
    const std::string_view bytes = claro.substr(claro.size() - fixos + 8 - n, n + 1);
    for (char c : bytes)
        if (static_cast<unsigned char>(c) != baixo) throw ErroUA("enchimento de pedaço OPC UA inválido");
    return n + 1 + (extra ? 1 : 0);
}

}  // namespace

Bytes Protecao::abreAssimetrico(std::string_view pedaco) const {
    Leitor l(pedaco);
    l.bruto(kCabecalhoPedaco + 4);
    if (l.texto() != politica_->uri) throw ErroUA("o servidor respondeu com outra política de segurança");
    const Bytes remetente = l.bytes();
    if (remetente.empty() || Certificado(remetente).der() != servidor_->der())
        throw ErroUA("o servidor OPC UA assinou o canal com outro certificado que o do seu endpoint");
    if (l.bytes() != propria_->certificado.impressao())
        throw ErroUA("o servidor OPC UA cifrou o canal para outro certificado que o desta estação");
    const std::size_t inicio = l.posicao();
    const Bytes claro = decifraRsa(*politica_, propria_->chave.get(), pedaco.substr(inicio));
    const std::size_t assinatura = servidor_->bytesChave();
    if (claro.size() < assinatura + 9) throw ErroUA("pedaço OPC UA curto demais");
    const std::string_view semAssinatura = std::string_view(claro).substr(0, claro.size() - assinatura);
    if (!confereRsa(*politica_, servidor_->chave(), Bytes(pedaco.substr(0, inicio)) + Bytes(semAssinatura),
                    std::string_view(claro).substr(semAssinatura.size())))
        throw ErroUA("assinatura inválida em pedaço OPC UA do servidor");
    const std::size_t fora = enchimento(semAssinatura, bytesChave(propria_->chave.get()) > 256);
    Bytes r = Bytes(pedaco.substr(0, inicio)) + Bytes(semAssinatura.substr(0, semAssinatura.size() - fora));
    defineTamanho(r);
    return r;
}

Bytes Protecao::abreSimetrico(std::string_view pedaco) const {
    constexpr std::size_t inicio = kCabecalhoPedaco + 8;
    const uint32_t token = Leitor(pedaco.substr(kCabecalhoPedaco + 4, 4)).u32();
    const auto chaves = recepcao_.find(token);
    if (chaves == recepcao_.end()) throw ErroUA("pedaço OPC UA com token de segurança desconhecido");
    const bool cifrado = modo_ == Modo::Cifrado;
    const std::string_view resto = pedaco.substr(inicio);
    if (cifrado && resto.size() % kBlocoAes != 0) throw ErroUA("pedaço OPC UA cifrado de tamanho inválido");
    const Bytes claro = cifrado ? aesCbc(false, chaves->second, resto) : Bytes(resto);
    if (claro.size() < kAssinaturaSimetrica + 8) throw ErroUA("pedaço OPC UA curto demais");
    const std::string_view semAssinatura = std::string_view(claro).substr(0, claro.size() - kAssinaturaSimetrica);
    const Bytes esperada = hmacSha256(chaves->second.assinatura, Bytes(pedaco.substr(0, inicio)) + Bytes(semAssinatura));
    if (CRYPTO_memcmp(esperada.data(), claro.data() + semAssinatura.size(), kAssinaturaSimetrica) != 0)
        throw ErroUA("assinatura inválida em pedaço OPC UA do servidor");
    const std::size_t fora = cifrado ? enchimento(semAssinatura, false) : 0;
    Bytes r = Bytes(pedaco.substr(0, inicio)) + Bytes(semAssinatura.substr(0, semAssinatura.size() - fora));
    defineTamanho(r);
    return r;
}

}  // namespace opc::ua

#include "support/ProxyUA.h"

#include "opc/ua/Binario.h"
#include "opc/ua/Mensagens.h"

#include <functional>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

namespace ua = opc::ua;

namespace {

constexpr std::size_t kCorpo = 24;  // a MSG chunk's body on an unsecured channel starts here

uint32_t u32Em(const QByteArray& b, qsizetype at) {
    return static_cast<uint32_t>(static_cast<quint8>(b[at])) | static_cast<uint32_t>(static_cast<quint8>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<quint8>(b[at + 2])) << 16 | static_cast<uint32_t>(static_cast<quint8>(b[at + 3])) << 24;
}

bool enviaTudo(int fd, const QByteArray& dados) {
    qsizetype feito = 0;
    while (feito < dados.size()) {
        const ssize_t n = ::send(fd, dados.constData() + feito, static_cast<size_t>(dados.size() - feito), MSG_NOSIGNAL);
        if (n <= 0) return false;
        feito += n;
    }
    return true;
}

QByteArray quadroErro(uint32_t status, std::string_view motivo) {
    ua::Escritor e;
    e.bruto("ERRF");
    e.u32(0);
    e.u32(status);
    e.texto(motivo);
    e.u32Em(4, static_cast<uint32_t>(e.tamanho()));
    return QByteArray::fromStdString(e.leva());
}

/// The encoding id of a MSG chunk's body, 0 when it is not a plain chunk with a numeric id.
uint16_t servico(const QByteArray& quadro) {
    if (quadro.size() < static_cast<qsizetype>(kCorpo) + 4 || quadro[24] != 0x01 || quadro[25] != 0x00) return 0;
    return static_cast<uint16_t>(static_cast<quint8>(quadro[26]) | static_cast<quint8>(quadro[27]) << 8);
}

// An EndpointDescription with every field, so that what is not changed goes back as it came.
struct Token {
    std::string id;
    int32_t tipo = 0;
    std::string emitido, urlEmissor, politica;
};
struct EndpointBruto {
    std::string url, uri, produto;
    ua::LocalizedText nome;
    int32_t tipoAplicacao = 0;
    std::string gateway, perfilDescoberta;
    std::vector<std::string> urlsDescoberta;
    std::string certificado;
    int32_t modo = 0;
    std::string politica;
    std::vector<Token> tokens;
    std::string transporte;
    uint8_t nivel = 0;
};

std::vector<EndpointBruto> leEndpoints(ua::Leitor& l) {
    std::vector<EndpointBruto> r(l.contagem(20));
    for (EndpointBruto& e : r) {
        e.url = l.texto();
        e.uri = l.texto();
        e.produto = l.texto();
        e.nome = l.localizedText();
        e.tipoAplicacao = l.i32();
        e.gateway = l.texto();
        e.perfilDescoberta = l.texto();
        e.urlsDescoberta.resize(l.contagem(4));
        for (std::string& u : e.urlsDescoberta) u = l.texto();
        e.certificado = l.bytes();
        e.modo = l.i32();
        e.politica = l.texto();
        e.tokens.resize(l.contagem(20));
        for (Token& t : e.tokens) {
            t.id = l.texto();
            t.tipo = l.i32();
            t.emitido = l.texto();
            t.urlEmissor = l.texto();
            t.politica = l.texto();
        }
        e.transporte = l.texto();
        e.nivel = l.u8();
    }
    return r;
}

void escreveEndpoints(ua::Escritor& w, const std::vector<EndpointBruto>& l) {
    w.contagem(static_cast<int32_t>(l.size()));
    for (const EndpointBruto& e : l) {
        w.texto(e.url);
        w.texto(e.uri);
        w.texto(e.produto);
        w.u8(static_cast<uint8_t>((e.nome.locale.empty() ? 0 : 1) | (e.nome.texto.empty() ? 0 : 2)));
        if (!e.nome.locale.empty()) w.texto(e.nome.locale);
        if (!e.nome.texto.empty()) w.texto(e.nome.texto);
        w.i32(e.tipoAplicacao);
        w.texto(e.gateway);
        w.texto(e.perfilDescoberta);
        w.contagem(static_cast<int32_t>(e.urlsDescoberta.size()));
        for (const std::string& u : e.urlsDescoberta) w.texto(u);
        w.bytes(e.certificado);
        w.i32(e.modo);
        w.texto(e.politica);
        w.contagem(static_cast<int32_t>(e.tokens.size()));
        for (const Token& t : e.tokens) {
            w.texto(t.id);
            w.i32(t.tipo);
            w.texto(t.emitido);
            w.texto(t.urlEmissor);
            w.texto(t.politica);
        }
        w.texto(e.transporte);
        w.u8(e.nivel);
    }
}

/// Past the body's type id and the ResponseHeader.
void pulaCabecalho(ua::Leitor& l) {
    l.nodeId();
    l.i64();
    l.u32();
    l.u32();
    l.pulaDiagnostico();
    for (std::size_t n = l.contagem(4), i = 0; i < n; ++i) l.texto();
    l.extensao();
}

/// The chunk with the endpoint list found at the reader's position replaced by what `muda` makes of it.
QByteArray trocaEndpoints(const QByteArray& quadro, const std::string& corpo, ua::Leitor& l,
                          const std::function<void(std::vector<EndpointBruto>&)>& muda) {
    const std::size_t inicio = l.posicao();
    std::vector<EndpointBruto> lista = leEndpoints(l);
    const std::size_t fim = l.posicao();
    muda(lista);
    ua::Escritor w;
    escreveEndpoints(w, lista);
    QByteArray novo = quadro.left(kCorpo);
    novo += QByteArray::fromStdString(corpo.substr(0, inicio) + w.dados() + corpo.substr(fim));
    const uint32_t n = static_cast<uint32_t>(novo.size());
    for (int i = 0; i < 4; ++i) novo[4 + i] = static_cast<char>(n >> (8 * i));
    return novo;
}

struct Par {
    int cliente = -1;
    int servidor = -1;
    QByteArray doCliente, doServidor;
    bool semSeguranca = false;  // the channel's OpenSecureChannel named policy None
    bool fechar = false;
    void fecha() {
        if (cliente >= 0) ::close(cliente);
        if (servidor >= 0) ::close(servidor);
        cliente = servidor = -1;
    }
};

/// Whole frames off the front of a buffer.
std::vector<QByteArray> quadros(QByteArray& b) {
    std::vector<QByteArray> r;
    while (b.size() >= 8) {
        const auto n = static_cast<qsizetype>(u32Em(b, 4));
        if (n < 8 || b.size() < n) break;
        r.push_back(b.left(n));
        b.remove(0, n);
    }
    return r;
}

}  // namespace

struct ProxyUA::Estado {
    mutable std::mutex mutex;
    QByteArray doCliente;
    std::vector<Par> pares;
};

ProxyUA::ProxyUA(quint16 portaServidor) : portaServidor_(portaServidor), estado_(std::make_unique<Estado>()) {
    escuta_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(escuta_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(escuta_, 16) == 0) {
        socklen_t n = sizeof a;
        ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &n);
        porta_ = ntohs(a.sin_port);
    }
    thread_ = std::thread([this] { roda(); });
}

ProxyUA::~ProxyUA() {
    parar_ = true;
    thread_.join();
    for (Par& p : estado_->pares) p.fecha();
    ::close(escuta_);
}

void ProxyUA::ataca(Ataque ataque) {
    ataque_ = ataque;
    if (ataque == Ataque::CortaComErr) cortar_ = true;
}

QByteArray ProxyUA::doCliente() const {
    std::lock_guard l(estado_->mutex);
    return estado_->doCliente;
}

void ProxyUA::roda() {
    std::vector<Par>& pares = estado_->pares;
    const auto doCliente = [&](Par& p) {
        for (const QByteArray& q : quadros(p.doCliente)) {
            {
                std::lock_guard l(estado_->mutex);
                estado_->doCliente += q;
            }
            if (q.startsWith("OPN") && q.size() > 16) {
                const std::string corpo = q.toStdString();
                ua::Leitor l(std::string_view(corpo).substr(12));
                p.semSeguranca = l.texto() == ua::kPoliticaNenhuma;
                if (!p.semSeguranca && ataque_ == Ataque::CortaComErr) {
                    enviaTudo(p.cliente, quadroErro(0x80130000, "BadSecurityChecksFailed"));  // a "server" that takes no secured channel
                    ++adulteradas_;
                    p.fechar = true;
                    return;
                }
            } else if (q.startsWith("MSG") && p.semSeguranca && servico(q) != 0) {
                descobertas_ += servico(q) == ua::id::GetEndpointsRequest;
                if (q.size() < 30 || q[28] != 0 || q[29] != 0) ++tokensSemSeguranca_;
            }
            if (!enviaTudo(p.servidor, q)) p.fechar = true;
        }
    };
    const auto doServidor = [&](Par& p) {
        for (QByteArray q : quadros(p.doServidor)) {
            const Ataque a = ataque_;
            const uint16_t id = q.startsWith("MSGF") && p.semSeguranca ? servico(q) : 0;
            try {
                const std::string corpo = q.mid(kCorpo).toStdString();
                ua::Leitor l(corpo);
                if (id == ua::id::GetEndpointsResponse && a != Ataque::Nenhum && a != Ataque::SessaoDiferente) {
                    pulaCabecalho(l);
                    q = trocaEndpoints(q, corpo, l, [a](std::vector<EndpointBruto>& lista) {
                        std::erase_if(lista, [a](const EndpointBruto& e) {
                            switch (a) {
                            case Ataque::SoNenhuma:
                            case Ataque::CortaComErr: return e.modo != 1;
                            case Ataque::SoAssinado: return e.modo != 2;
                            case Ataque::PoliticaFraca: return !e.politica.ends_with("#Aes128_Sha256_RsaOaep");
                            default: return false;
                            }
                        });
                        if (a == Ataque::SemTokens)
                            for (EndpointBruto& e : lista) std::erase_if(e.tokens, [](const Token& t) { return t.tipo == 1; });
                    });
                    ++adulteradas_;
                } else if (id == ua::id::CreateSessionResponse && a == Ataque::SessaoDiferente) {
                    pulaCabecalho(l);
                    l.nodeId();
                    l.nodeId();
                    l.f64();
                    l.bytes();
                    l.bytes();
                    q = trocaEndpoints(q, corpo, l, [](std::vector<EndpointBruto>& lista) {
                        if (!lista.empty()) lista.pop_back();
                    });
                    ++adulteradas_;
                }
            } catch (const ua::ErroUA&) {
                // Not what it looked like: passed on as it came.
            }
            if (!enviaTudo(p.cliente, q)) p.fechar = true;
        }
    };

    while (!parar_) {
        if (cortar_.exchange(false))
            for (Par& p : pares) {
                enviaTudo(p.cliente, quadroErro(0x80230000, "BadSecureChannelClosed"));
                p.fechar = true;
            }
        for (Par& p : pares)
            if (p.fechar) p.fecha();
        std::erase_if(pares, [](const Par& p) { return p.cliente < 0; });

        std::vector<pollfd> fds{{escuta_, POLLIN, 0}};
        for (const Par& p : pares) {
            fds.push_back({p.cliente, POLLIN, 0});
            fds.push_back({p.servidor, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            const int c = ::accept(escuta_, nullptr, nullptr);
            if (c >= 0) {
                Par p;
                p.cliente = c;
                p.servidor = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                a.sin_port = htons(portaServidor_);
                if (::connect(p.servidor, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) p.fechar = true;
                pares.push_back(std::move(p));
            }
        }
        char buf[65536];
        for (size_t i = 0; i < pares.size() && 2 + 2 * i < fds.size(); ++i) {
            Par& p = pares[i];
            if (p.fechar) continue;
            const pollfd& fc = fds[1 + 2 * i];
            const pollfd& fs = fds[2 + 2 * i];
            if (fc.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(p.cliente, buf, sizeof buf, 0);
                if (n <= 0) p.fechar = true;
                else {
                    p.doCliente.append(buf, n);
                    doCliente(p);
                }
            }
            if (!p.fechar && (fs.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(p.servidor, buf, sizeof buf, 0);
                if (n <= 0) p.fechar = true;
                else {
                    p.doServidor.append(buf, n);
                    doServidor(p);
                }
            }
        }
    }
}

}  // namespace testing_support

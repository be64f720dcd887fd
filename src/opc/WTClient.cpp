// libWTClient: the eleven OPC operations over OPC UA or the PLC tag server protocol.
#include "opc/Configuracao.h"
#include "opc/TransporteTags.h"
#include "opc/TransporteUA.h"
#include "opc/WTClient.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#define WT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Grupo {
    std::string nome;
    std::map<int32_t, std::string> itens;  // handle -> tag name
};

struct Conexao {
    std::mutex mutex;
    std::unique_ptr<opc::Transporte> transporte;
    std::map<int32_t, Grupo> grupos;
    int32_t proximoGrupo = 1;
    int32_t proximoItem = 1;
};

std::unique_ptr<opc::Transporte> transporte(const std::string& maquina, const std::string& servidor) {
    const auto destino = opc::destino(maquina, servidor);
    if (!destino) {
        std::fprintf(stderr, "libWTClient: servidor OPC sem endpoint em WTCLIENT_ENDPOINTS: %s\n", servidor.c_str());
        return nullptr;
    }
    const opc::Destino& d = *destino;
    if (d.tipo == opc::Destino::Tipo::Tags) return std::make_unique<opc::TransporteTags>(d, servidor);
    opc::ua::Opcoes o;
    o.url = d.url;
    o.timeoutMs = opc::timeoutMs();
    o.intervaloPublicacaoMs = opc::publicacaoMs();
    o.credenciais = opc::credenciais();
    o.certificadoUsuario = opc::certificadoUsuario();
    const auto seguranca = opc::seguranca();
    if (!seguranca) {
        std::fprintf(stderr, "libWTClient: segurança OPC UA inválida em WTCLIENT_SECURITY ou WTCLIENT_SECURITY_NONE\n");
        return nullptr;
    }
    o.seguranca = *seguranca;
    return std::make_unique<opc::TransporteUA>(std::move(o));
}

/// Nothing thrown inside crosses the C boundary: the caller gets the failure value.
template <typename Fn>
int32_t protegido(int32_t falha, Fn&& fn) noexcept {
    try {
        return fn();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "libWTClient: %s\n", e.what());
    } catch (...) {
    }
    return falha;
}

std::mutex gMutex;
std::map<int32_t, std::shared_ptr<Conexao>> gConexoes;
int32_t gProximaConexao = 1;

std::shared_ptr<Conexao> conexao(int32_t handle) {
    std::lock_guard lock(gMutex);
    const auto it = gConexoes.find(handle);
    return it == gConexoes.end() ? nullptr : it->second;
}

const std::string* nomeItem(Conexao& c, int32_t grupo, int32_t item) {
    const auto g = c.grupos.find(grupo);
    if (g == c.grupos.end()) return nullptr;
    const auto i = g->second.itens.find(item);
    return i == g->second.itens.end() ? nullptr : &i->second;
}

void copiaTexto(char* destino, std::size_t tamanho, const std::string& texto) {
    if (!destino || tamanho == 0) return;
    const std::size_t n = texto.size() < tamanho - 1 ? texto.size() : tamanho - 1;
    std::memcpy(destino, texto.data(), n);
    destino[n] = '\0';
}

/// Names travel as at most WT_NOME_MAX bytes, as the vendor's interface defines them.
std::string nome(const char* texto) {
    if (!texto) return {};
    return std::string(texto, ::strnlen(texto, WT_NOME_MAX));
}

}  // namespace

WT_EXPORT int32_t ConnectOPC(const char* maquina, const char* servidor, int32_t /*buffer*/) {
    return protegido(-1, [&] {
        auto c = std::make_shared<Conexao>();
        c->transporte = transporte(nome(maquina), nome(servidor));
        if (!c->transporte) return -1;
        switch (c->transporte->abre()) {
        case opc::Transporte::Abertura::Aberta: break;
        case opc::Transporte::Abertura::Recusada: return -1;
        case opc::Transporte::Abertura::Inalcancavel: return WT_INALCANCAVEL;
        case opc::Transporte::Abertura::Rebaixada: return WT_REBAIXADO;
        }
        std::lock_guard lock(gMutex);
        const int32_t handle = gProximaConexao++;
        gConexoes[handle] = std::move(c);
        return handle;
    });
}

WT_EXPORT int32_t AddOPCGroup(int32_t conexao_, const char* grupo, int32_t* /*taxa*/, float* /*bandaMorta*/) {
    return protegido(-1, [&] {
        auto c = conexao(conexao_);
        if (!c) return -1;
        std::lock_guard lock(c->mutex);
        const int32_t handle = c->proximoGrupo++;
        c->grupos[handle].nome = nome(grupo);
        return handle;
    });
}

WT_EXPORT int32_t NumberOfOPCItems(int32_t conexao_) {
    return protegido(-1, [&] {
        auto c = conexao(conexao_);
        if (!c) return -1;
        std::lock_guard lock(c->mutex);
        return c->transporte->contaItens().value_or(-1);
    });
}

WT_EXPORT int32_t GetOPCItemName(int32_t conexao_, int32_t indice, char* nomeItem_, int32_t tamanho) {
    return protegido(-1, [&] {
        auto c = conexao(conexao_);
        if (!c || tamanho <= 0) return -1;
        std::lock_guard lock(c->mutex);
        const auto n = c->transporte->nomeItem(indice);
        if (!n) return -1;
        copiaTexto(nomeItem_, static_cast<std::size_t>(tamanho), *n);
        return 0;
    });
}

WT_EXPORT int32_t AddOPCItem(int32_t conexao_, int32_t grupo, const char* item) {
    return protegido(-1, [&] {
        auto c = conexao(conexao_);
        if (!c) return -1;
        std::lock_guard lock(c->mutex);
        const auto g = c->grupos.find(grupo);
        if (g == c->grupos.end()) return -1;
        std::string referencia;
        switch (c->transporte->procura(nome(item), referencia)) {
        case opc::Transporte::Existe::Falha: return -1;
        case opc::Transporte::Existe::Nao: return 0;
        case opc::Transporte::Existe::Sim: break;
        }
        const int32_t handle = c->proximoItem++;
        g->second.itens[handle] = referencia;
        return handle;
    });
}

WT_EXPORT int32_t ReadOPCItem(int32_t conexao_, int32_t grupo, int32_t item, WTVariant* valor, WTFileTime* instante,
                              int32_t* qualidade) {
    return protegido(-1, [&] {
        auto c = conexao(conexao_);
        if (!c) return -1;
        std::lock_guard lock(c->mutex);
        const std::string* tag = nomeItem(*c, grupo, item);
        if (!tag) return -1;
        const auto l = c->transporte->le(*tag);
        if (!l) return -1;
        if (qualidade) *qualidade = l->qualidade;
        if (instante) {
            const auto ft = static_cast<uint64_t>(l->instante);
            instante->dwLowDateTime = static_cast<uint32_t>(ft & 0xffffffffULL);
            instante->dwHighDateTime = static_cast<uint32_t>(ft >> 32);
        }
        if (valor) {
            valor->vt = l->vazio ? WT_VT_EMPTY : WT_VT_BSTR;
            copiaTexto(valor->texto, sizeof valor->texto, l->texto);
        }
        return 0;
    });
}

WT_EXPORT int32_t ReadOPCItems(int32_t conexao_, int32_t grupo, int32_t quantidade, const int32_t* itens, WTVariant* valores,
                               WTFileTime* instantes, int32_t* qualidades) {
    return protegido(-1, [&] {
        auto c = conexao(conexao_);
        if (!c || !itens || !valores || quantidade <= 0 || quantidade > WT_LOTE_MAX) return -1;
        std::lock_guard lock(c->mutex);
        std::vector<std::string> tags;
        for (int32_t i = 0; i < quantidade; ++i) {
            const std::string* tag = nomeItem(*c, grupo, itens[i]);
            if (!tag) return -1;
            tags.push_back(*tag);
        }
        const auto lidas = c->transporte->le(tags);
        for (const auto& l : lidas)
            if (!l) return -1;
        for (std::size_t i = 0; i < lidas.size(); ++i) {
            const opc::LeituraTag& l = *lidas[i];
            valores[i].vt = l.vazio ? WT_VT_EMPTY : WT_VT_BSTR;
            copiaTexto(valores[i].texto, sizeof valores[i].texto, l.texto);
            if (qualidades) qualidades[i] = l.qualidade;
            if (instantes) {
                const auto ft = static_cast<uint64_t>(l.instante);
                instantes[i] = {static_cast<uint32_t>(ft & 0xffffffffULL), static_cast<uint32_t>(ft >> 32)};
            }
        }
        return 0;
    });
}

WT_EXPORT int32_t WaitOPCItem(int32_t conexao_, int32_t grupo, int32_t item, int32_t esperaMs) {
    return protegido(-1, [&] {
        auto c = conexao(conexao_);
        if (!c || esperaMs < 0) return -1;
        std::lock_guard lock(c->mutex);
        const std::string* tag = nomeItem(*c, grupo, item);
        if (!tag) return -1;
        switch (c->transporte->aguarda(*tag, esperaMs)) {
        case opc::Transporte::Aviso::Mudou: return 1;
        case opc::Transporte::Aviso::Calada: return 0;
        case opc::Transporte::Aviso::SemAviso: return WT_SEM_AVISO;
        case opc::Transporte::Aviso::Falha: break;
        }
        return -1;
    });
}

WT_EXPORT int32_t OPCSessionNumber(int32_t conexao_) {
    return protegido(-1, [&] {
        auto c = conexao(conexao_);
        if (!c) return -1;
        std::lock_guard lock(c->mutex);
        return static_cast<int32_t>(c->transporte->sessoes() & 0x7fffffff);
    });
}

WT_EXPORT int32_t SecurityOPC(int32_t conexao_, char* aviso, int32_t tamanho) {
    return protegido(-1, [&] {
        auto c = conexao(conexao_);
        if (!c) return -1;
        std::lock_guard lock(c->mutex);
        std::string texto;
        const int modo = c->transporte->modoSeguranca(texto);
        if (tamanho > 0) copiaTexto(aviso, static_cast<std::size_t>(tamanho), texto);
        return modo < 0 ? WT_REBAIXADO : modo;
    });
}

WT_EXPORT int32_t ConvertFileTimeToVBDate(const WTFileTime* instante, double* data) {
    if (!instante || !data) return -1;
    const unsigned long long ft =
        (static_cast<unsigned long long>(instante->dwHighDateTime) << 32) | instante->dwLowDateTime;
    // 1601-01-01 to 1970-01-01 in 100-ns intervals.
    constexpr unsigned long long kEpoca = 116444736000000000ULL;
    if (ft < kEpoca) {
        *data = 0.0;
        return -1;
    }
    const unsigned long long desde1970 = ft - kEpoca;
    const std::time_t segundos = static_cast<std::time_t>(desde1970 / 10000000ULL);
    const double fracao = static_cast<double>(desde1970 % 10000000ULL) / 1e7;
    std::tm local{};
    if (!::localtime_r(&segundos, &local)) return -1;
    // OLE dates count local days from 1899-12-30.
    std::tm base{};
    base.tm_year = 1899 - 1900;
    base.tm_mon = 11;
    base.tm_mday = 30;
    std::tm dia = local;
    dia.tm_hour = dia.tm_min = dia.tm_sec = 0;
    const long long dias = (static_cast<long long>(::timegm(&dia)) - ::timegm(&base)) / 86400;
    const double segundosDoDia = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fracao;
    *data = static_cast<double>(dias) + segundosDoDia / 86400.0;
    return 0;
}

WT_EXPORT int32_t WriteOPCItem(int32_t conexao_, int32_t grupo, int32_t item, const WTVariant* valor,
                               int32_t /*reservado*/) {
    return protegido(-1, [&] {
        auto c = conexao(conexao_);
        if (!c || !valor) return -1;
        std::lock_guard lock(c->mutex);
        const std::string* tag = nomeItem(*c, grupo, item);
        if (!tag) return -1;
        const std::string texto = valor->vt == WT_VT_BSTR
                                      ? std::string(valor->texto, ::strnlen(valor->texto, sizeof valor->texto))
                                      : std::string();
        return c->transporte->escreve(*tag, texto) ? 0 : -1;
    });
}

WT_EXPORT int32_t RemoveOPCItem(int32_t conexao_, int32_t grupo, int32_t item) {
    return protegido(-1, [&] {
        auto c = conexao(conexao_);
        if (!c) return -1;
        std::lock_guard lock(c->mutex);
        const auto g = c->grupos.find(grupo);
        if (g == c->grupos.end()) return -1;
        return g->second.itens.erase(item) ? 0 : -1;
    });
}

WT_EXPORT int32_t RemoveOPCGroup(int32_t conexao_, int32_t grupo) {
    return protegido(-1, [&] {
        auto c = conexao(conexao_);
        if (!c) return -1;
        std::lock_guard lock(c->mutex);
        return c->grupos.erase(grupo) ? 0 : -1;
    });
}

WT_EXPORT int32_t DisconnectOPC(int32_t conexao_) {
    return protegido(-1, [&] {
        std::shared_ptr<Conexao> c;
        {
            std::lock_guard lock(gMutex);
            const auto it = gConexoes.find(conexao_);
            if (it == gConexoes.end()) return -1;
            c = std::move(it->second);
            gConexoes.erase(it);
        }
        std::lock_guard lock(c->mutex);
        c->transporte->fecha();
        return 0;
    });
}

#include "station/U_ProducaoAutomatizada_OPC.h"

#include "platform/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <array>
#include <dlfcn.h>
#include <mutex>

namespace station {
namespace {

// The vendor's decorated names, in the order they are resolved.
constexpr std::array<const char*, static_cast<size_t>(OperacaoWT::Quantidade)> kEntradas{
    "_ConnectOPC@12",  "_AddOPCGroup@16",  "_NumberOfOPCItems@4", "_GetOPCItemName@16",
    "_AddOPCItem@12",  "_ReadOPCItem@24",  "_ConvertFileTimeToVBDate@8", "_WriteOPCItem@20",
    "_DisconnectOPC@4", "_RemoveOPCItem@12", "_RemoveOPCGroup@8"};

struct Estado {
    std::mutex mutex;
    void* modulo = nullptr;
    std::array<void*, kEntradas.size()> entradas{};
    void* lote = nullptr;
    void* espera = nullptr;
    void* sessao = nullptr;
    void* seguranca = nullptr;
};

Estado& estado() {
    static Estado e;
    return e;
}

}  // namespace

QString BibliotecaWTClient::NomeArquivo() {
#ifdef Q_OS_WIN
    return QStringLiteral("WTClient.DLL");
#else
    return QStringLiteral("libWTClient.so");
#endif
}

QString BibliotecaWTClient::Pasta() { return QCoreApplication::applicationDirPath(); }

QString BibliotecaWTClient::Caminho(const QString& pasta) { return QDir(pasta).filePath(NomeArquivo()); }

const char* BibliotecaWTClient::NomeEntrada(OperacaoWT op) { return kEntradas.at(static_cast<size_t>(op)); }

QString BibliotecaWTClient::SimboloEntrada(OperacaoWT op) {
    QString nome = QString::fromLatin1(NomeEntrada(op));
#ifndef Q_OS_WIN
    // The decoration (leading underscore, "@" and the argument bytes) cannot be an ELF symbol.
    if (nome.startsWith(u'_')) nome.remove(0, 1);
    const qsizetype arroba = nome.indexOf(u'@');
    if (arroba >= 0) nome.truncate(arroba);
#endif
    return nome;
}

QStringList BibliotecaWTClient::Carrega(const QString& pasta) {
    const QString caminho = Caminho(pasta);
    if (!QFileInfo::exists(caminho))
        throw platform::Error(QStringLiteral("Ocorreu uma falha na carga da biblioteca dinâmica \"%1\"!").arg(NomeArquivo()));
    void* modulo = ::dlopen(QFile::encodeName(caminho).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!modulo) {
        const char* erro = ::dlerror();
        throw platform::Error(erro ? QString::fromLocal8Bit(erro) : caminho);
    }
    QStringList ausentes;
    std::array<void*, kEntradas.size()> entradas{};
    for (size_t i = 0; i < kEntradas.size(); ++i) {
        const auto op = static_cast<OperacaoWT>(i);
        entradas[i] = ::dlsym(modulo, SimboloEntrada(op).toLatin1().constData());
        if (!entradas[i]) ausentes << QString::fromLatin1(NomeEntrada(op));
    }
    void* lote = ::dlsym(modulo, "ReadOPCItems");
    void* espera = ::dlsym(modulo, "WaitOPCItem");
    void* sessao = ::dlsym(modulo, "OPCSessionNumber");
    void* seguranca = ::dlsym(modulo, "SecurityOPC");
    std::lock_guard lock(estado().mutex);
    estado().modulo = modulo;
    estado().entradas = entradas;
    estado().lote = lote;
    estado().espera = espera;
    estado().sessao = sessao;
    estado().seguranca = seguranca;
    return ausentes;
}

WT_ReadOPCItems BibliotecaWTClient::LeituraEmLote() {
    std::lock_guard lock(estado().mutex);
    return reinterpret_cast<WT_ReadOPCItems>(estado().lote);
}

WT_WaitOPCItem BibliotecaWTClient::EsperaMudanca() {
    std::lock_guard lock(estado().mutex);
    return reinterpret_cast<WT_WaitOPCItem>(estado().espera);
}

WT_OPCSessionNumber BibliotecaWTClient::NumeroSessao() {
    std::lock_guard lock(estado().mutex);
    return reinterpret_cast<WT_OPCSessionNumber>(estado().sessao);
}

WT_SecurityOPC BibliotecaWTClient::SegurancaCanal() {
    std::lock_guard lock(estado().mutex);
    return reinterpret_cast<WT_SecurityOPC>(estado().seguranca);
}

void* BibliotecaWTClient::entrada(OperacaoWT op) {
    void* p = nullptr;
    {
        std::lock_guard lock(estado().mutex);
        p = estado().entradas.at(static_cast<size_t>(op));
    }
    if (!p)
        throw platform::Error(QStringLiteral("Ponto de entrada \"%1\" não carregado de \"%2\"")
                                  .arg(QString::fromLatin1(NomeEntrada(op)), NomeArquivo()));
    return p;
}

}  // namespace station

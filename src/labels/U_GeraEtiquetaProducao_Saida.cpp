// The job's own printer outputs for field layouts: a print file sent to a port, or
// queued as a spool job.
#include "labels/U_EtiquetaZPL.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "platform/print/AnsiCodePage.h"
#include "platform/print/Cups.h"
#include "platform/print/PrinterPort.h"

#include <QFile>
#include <QFileInfo>

namespace labels {

// The result is the member disparaSomErro, where true stands for an error. It is reset on entry
// and set directly only for a missing file; the other failures call Mensagem and return the member
// as it stands afterwards.
bool TGeraEtiquetaTesteira::EnviaArquivoPorta(const QString& arquivo, const QString& porta) {
    disparaSomErro = false;
    if (!QFile::exists(arquivo)) {
        // A missing file raises the flag without showing a message.
        disparaSomErro = true;
        return disparaSomErro;
    }
    const QString citado = QStringLiteral(" \"") + arquivo + QStringLiteral("\"!");
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) {
        Mensagem(QStringLiteral("Problemas ao acessar o arquivo de impressão") + citado, 20, true);
        return disparaSomErro;
    }
    const QByteArray bytes = f.readAll();
    // readAll reports no failure by itself and may return only part of the file, so without this
    // test a cut-off label could reach the printer.
    if (f.error() != QFileDevice::NoError) {
        Mensagem(QStringLiteral("Problemas ao ler o arquivo de impressão") + citado, 20, true);
        return disparaSomErro;
    }
    // Read line by line and joined without a separator: the port gets one line.
    QString texto = platform::print::fromAnsi(bytes);
    texto.remove(u'\r');
    texto.remove(u'\n');
    // A file that is empty or holds nothing but line breaks sends nothing and counts as no error.
    if (texto.isEmpty()) return disparaSomErro;

    const QString semConexao =
        QStringLiteral("Problemas ao abrir conexão com a porta ") + porta + QStringLiteral(" da impressora !");
    if (porta.toUpper() == QLatin1StringView("GENERIC")) {
        if (!ImprimeSpoolGenerico(porta, texto)) Mensagem(semConexao, 20, true);
        return disparaSomErro;
    }
    // Unlike GENERIC, these two names are matched only in upper case; other spellings go on to
    // writeToPort as port names.
    if (porta == QLatin1StringView("TSPRN") || porta == QLatin1StringView("PRN")) {
        if (!platform::print::printTextLines(platform::print::currentPrinter(), QStringLiteral("Etiqueta"), texto).ok())
            Mensagem(semConexao, 20, true);
        return disparaSomErro;
    }
    using platform::print::PortError;
    try {
        // The text goes back to the ANSI code page and gets a single line end in place of those
        // removed above.
        platform::print::writeToPort(porta, platform::print::toAnsi(texto) + QByteArrayLiteral("\r\n"));
    } catch (const PortError& e) {
        // The stage tells which part of the port work failed, so the operator sees a specific
        // message; other exceptions fall to the general connection message below.
        switch (e.stage()) {
        case PortError::Stage::Open:
            Mensagem(QStringLiteral("Problemas ao abrir a porta ") + porta + QStringLiteral(" da impressora !"), 20, true);
            break;
        case PortError::Stage::Write:
            Mensagem(QStringLiteral("Problemas ao enviar dados para a impressora !"), 20, true);
            break;
        case PortError::Stage::Close:
            Mensagem(QStringLiteral("Problemas ao fechar a conexão com a impressora !"), 20, true);
            break;
        }
    } catch (const std::exception&) {
        Mensagem(semConexao, 20, true);
    }
    return disparaSomErro;
}

// Returns 0 once the job is queued and a nonzero code otherwise. The file's bytes are queued
// unchanged, with their line breaks, and an empty printer name selects the current printer.
int TGeraEtiquetaTesteira::EnviaArquivoSpool(const QString& arquivo, const QString& impressora) {
    using Stage = platform::print::SpoolResult::Stage;
    const QString nome = impressora.isEmpty() ? platform::print::currentPrinter() : impressora;
    QFile f(arquivo);
    platform::print::SpoolResult r;
    // A file that cannot be opened is reported as a transfer failure with the file error as its
    // code, so it shares the messages below.
    if (!f.open(QIODevice::ReadOnly)) r = {Stage::Transfer, static_cast<int>(f.error())};
    else r = platform::print::spool(nome, QFileInfo(arquivo).fileName(), f.readAll());
    const QString codigo = QStringLiteral("\r\rCódigo Técnico do Erro => ") + QString::number(r.code);
    switch (r.failedAt) {
    case Stage::Done: return 0;
    case Stage::Open:
        Mensagem(QStringLiteral("Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale uma ou "
                                "use impressão diretamente para porta da Impressora selecionando por exemplo a porta "
                                "\"LPT1\"!"),
                 9, true);
        break;
    case Stage::Create:
        Mensagem(QStringLiteral("Problemas ao adicionar a impressão na fila de Impressão!") + codigo, 9, true);
        break;
    case Stage::Transfer:
        Mensagem(QStringLiteral("Problemas ao transferir dados da impressão para fila de Impressão!") + codigo, 9, true);
        break;
    case Stage::Schedule:
        Mensagem(QStringLiteral("Problemas ao escalonar impressão na fila de Impressão!") + codigo, 9, true);
        break;
    }
    // A failed stage may carry code 0, which the caller would read as success, so it becomes 1; a
    // code of 5 is returned as 5.
    return r.code != 0 ? r.code : 1;
}

}  // namespace labels

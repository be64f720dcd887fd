#pragma once
// A PLC's OPC UA server as a commissioned plant has it: it offers only Basic256Sha256
// SignAndEncrypt, with a certificate of its own that the station's store trusts.
#include "opc/ua/Pki.h"
#include "support/ServidorUA.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace testing_support {

/// Makes the server's certificate under `pasta`, trusts it in the station's store there
/// (WTCLIENT_PKI, unsecured channels forbidden) and gives the server's options.
inline ServidorUA::Opcoes servidorCifrado(const QTemporaryDir& pasta) {
    opc::ua::DadosCertificado d;
    d.nome = "plc";
    d.uri = "urn:producao_automatica:test-plc";
    d.dns = {"localhost"};
    d.ips = {"127.0.0.1"};
    const QString certificado = pasta.filePath(QStringLiteral("plc.der"));
    const QString chave = pasta.filePath(QStringLiteral("plc.pem"));
    opc::ua::grava(opc::ua::criaCertificado(d), certificado.toStdString(), chave.toStdString());
    QDir().mkpath(pasta.filePath(QStringLiteral("pki/trusted/certs")));
    QFile::copy(certificado, pasta.filePath(QStringLiteral("pki/trusted/certs/plc.der")));
    qputenv("WTCLIENT_PKI", pasta.filePath(QStringLiteral("pki")).toUtf8());
    qputenv("WTCLIENT_SECURITY_NONE", "0");
    return {{}, false, 0, {QStringLiteral("--policy"), QStringLiteral("Basic256Sha256"), QStringLiteral("--mode"),
                           QStringLiteral("SignAndEncrypt"), QStringLiteral("--cert"), certificado, QStringLiteral("--key"), chave}};
}

}  // namespace testing_support

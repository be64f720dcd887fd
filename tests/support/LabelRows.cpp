#include "support/LabelRows.h"

#include "dialogs/U_MensagemPadrao.h"
#include "platform/print/Cups.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QThread>

#include <cups/cups.h>

namespace testing_support {

bool esperaAte(const std::function<bool()>& condicao, int ms) {
    QElapsedTimer relogio;
    relogio.start();
    while (!condicao()) {
        if (relogio.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

QByteArray leArquivo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ServidorCups::ServidorCups(const QString& socket) {
    servidor_.emplace("CUPS_SERVER", QFile::encodeName(socket));
    cupsSetServer(nullptr);  // the calling thread reads the variable again
}

ServidorCups::~ServidorCups() {
    servidor_.reset();
    cupsSetServer(nullptr);
}

labels::TEtiqueta requisicaoDemo(double idLayout, const QString& porta) {
    labels::TEtiqueta e;
    e.mostraMensagem = dialogs::MostraMensagemPadrao;
    e.imprimeTesteira = true;
    e.qtdEtiquetas = 1;
    e.numeroCaixa = QStringLiteral("00000121001");
    e.idLayoutImpressao = idLayout;
    e.portaImpressora = porta;
    e.codigoProduto = QStringLiteral("10101");
    e.sequencialProduto = 1;
    e.idIdioma = 14;
    e.idLinhaProducao = 1;
    e.codigoEmpresa = 1;
    e.qtdPC = 8;
    e.pesoLiquido = 21.35L;
    e.pesoBruto = 22.35L;
    e.taraCaixa = 0.85L;
    e.taraEmbalagem = 0.15L;
    e.dataProducao = platform::DateTime::fromDate(2026, 12, 15);
    e.dataImpressa = platform::DateTime::fromDate(2026, 12, 15);
    e.dataValidade = platform::DateTime::fromDate(2027, 3, 15, 10, 30);
    e.numeroLote = 1215;
    e.nomeTerminal = QStringLiteral("ESTACAO01");
    return e;
}

Mensagens::Mensagens() : escopo_(responder_) {
    responder_.onDialog = [this](QDialog& d) {
        if (auto* m = qobject_cast<dialogs::TF_MensagemPadrao*>(&d))
            mostradas_.append({m->lblMsg->text(), m->lblMsg->font().pointSize(), m->DisparaSomErro});
        return static_cast<int>(platform::ui::Result::Ok);
    };
}

QList<MensagemMostrada> Mensagens::lista() const { return mostradas_; }

QStringList Mensagens::textos() const {
    QStringList out;
    for (const auto& m : mostradas_) out << m.texto;
    return out;
}

void EtapasGravadas::ValidaEtiqueta(labels::TGeraEtiquetaTesteira& job) {
    ++validacoes;
    job.validouEtq = validar;
}

void EtapasGravadas::InsereLoteEntrada(labels::TGeraEtiquetaTesteira&) {
    if (abortarInsercao) throw platform::Abort();
}

bool EtapasGravadas::OcupaPrateleira(labels::TGeraEtiquetaTesteira&) { return prateleira; }

void EtapasGravadas::DesfazLoteEntrada(labels::TGeraEtiquetaTesteira&, const QString& motivo) { desfeitos << motivo; }

void insereLayoutZPL(PlantDb& plant, int id, const QString& sql, const QString& zpl203, const QString& zpl300,
                     const QString& zpl600) {
    auto texto = [](const QString& s) { return s.isNull() ? db::Variant() : db::Variant(s); };
    plant.exec(QStringLiteral("INSERT INTO TORVA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, ATIVO, NOVO_LAYOUT, SQL, "
                              "LAYOUT_ETIQUETA, LAYOUT_ETIQUETA_300DPI, LAYOUT_ETIQUETA_600DPI) "
                              "VALUES (:1, 'Layout de teste ' || :1, 1, 1, :2, :3, :4, :5)"),
               {id, sql, texto(zpl203), texto(zpl300), texto(zpl600)});
}

void insereLayoutCampos(PlantDb& plant, int id, const QString& sql, int ativo) {
    plant.exec(QStringLiteral("INSERT INTO TORVA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, ATIVO, NOVO_LAYOUT, SQL) "
                              "VALUES (:1, 'Campos ' || :1, :2, 0, :3)"),
               {id, ativo, sql});
}

void insereRegistro(PlantDb& plant, int idLayout, int idRegistro, int ordem, bool fixo) {
    plant.exec(QStringLiteral("INSERT INTO TORVA_VEN.LAYOUT_EXP_REGISTRO (ID_LAYOUT_EXP_REGISTRO, ID_LAYOUT_EXP, ORDEM, "
                              "FIXO) VALUES (:1, :2, :3, :4)"),
               {idRegistro, idLayout, ordem, fixo ? 1 : 0});
}

void insereCampo(PlantDb& plant, int idRegistro, int idCampo, int ordem, const QString& tipo, const QString& conteudo,
                 const db::Variant& formato, const db::Variant& tamanho, bool eliminaEspaco) {
    plant.exec(QStringLiteral("INSERT INTO TORVA_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_CAMPO, ID_LAYOUT_EXP_REGISTRO, "
                              "ORDEM, NOME, TIPO, CONTEUDO, FORMATO, TAMANHO, ELIMINA_ESPACO_VAZIO) "
                              "VALUES (:1, :2, :3, 'Campo ' || :1, :4, :5, :6, :7, :8)"),
               {idCampo, idRegistro, ordem, tipo, conteudo, formato, tamanho, eliminaEspaco ? 1 : 0});
}

LabelTest::LabelTest() : LabelTest(Backend::Sqlite) {}

// Print files go to a folder of this test alone.
LabelTest::LabelTest(Backend backend)
    : plant(backend, true), tmp_("TMPDIR", QFile::encodeName(pasta.filePath(QStringLiteral("tmp")))) {
    QDir().mkpath(pasta.filePath(QStringLiteral("tmp")));
    platform::print::setCurrentPrinter(QString());
    relogio.freeze(platform::DateTime::fromDate(2026, 12, 15, 7, 15, 42));
}

LabelTest::~LabelTest() {
    labels::TGeraEtiquetaTesteira::AguardaTodas(20000);
    platform::print::setCurrentPrinter(QString());
}

QString LabelTest::pastaImpressao() const { return pasta.filePath(QStringLiteral("tmp/TORVA")); }

}  // namespace testing_support

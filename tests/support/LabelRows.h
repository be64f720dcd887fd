#pragma once
// Rows and helpers for label tests: the demo workstation, a label request for a
// demo box, layout builders, the messages the job shows, and waiting while the
// main thread serves the jobs.
#include "labels/U_GeraEtiquetaProducao.h"
#include "platform/ui/Dialogs.h"
#include "support/Ambiente.h"
#include "support/PlantDbFixture.h"
#include "support/RecordingResponder.h"
#include "support/RelogioAjustavel.h"

#include <QByteArray>
#include <QList>
#include <QTemporaryDir>
#include <functional>
#include <optional>

namespace testing_support {

/// Runs the main thread's events until the condition holds; false on timeout.
bool esperaAte(const std::function<bool()>& condicao, int ms = 10000);

QByteArray leArquivo(const QString& caminho);

/// The demo workstation ESTACAO01 (its device row, printer resolution "1").
class EstacaoDemo {
    VariavelDeAmbiente nome_{"ClientName", "ESTACAO01"};
};

/// A request for a demo box of contra filé on line 1: 8 pieces, 21,350 kg.
labels::TEtiqueta requisicaoDemo(double idLayout, const QString& porta);

/// Points this process at another CUPS scheduler for one scope.
class ServidorCups {
public:
    explicit ServidorCups(const QString& socket);
    ~ServidorCups();

private:
    std::optional<VariavelDeAmbiente> servidor_;
};

/// What the standard message dialog showed.
struct MensagemMostrada {
    QString texto;
    int fonte = 0;
    bool som = false;
};

/// Answers every dialog with OK and keeps what the message dialogs showed.
class Mensagens {
public:
    Mensagens();
    QList<MensagemMostrada> lista() const;
    QStringList textos() const;

private:
    testing_support::RecordingResponder responder_;
    platform::ui::ScopedResponder escopo_;
    QList<MensagemMostrada> mostradas_;
};

/// Records the undo reasons and lets a test decide the validation and record steps.
class EtapasGravadas : public labels::TEtapasEtiqueta {
public:
    QStringList desfeitos;
    int validacoes = 0;
    bool validar = true;
    bool prateleira = true;
    bool abortarInsercao = false;

    void ValidaEtiqueta(labels::TGeraEtiquetaTesteira& job) override;
    void InsereLoteEntrada(labels::TGeraEtiquetaTesteira& job) override;
    bool OcupaPrateleira(labels::TGeraEtiquetaTesteira& job) override;
    void DesfazLoteEntrada(labels::TGeraEtiquetaTesteira& job, const QString& motivo) override;
};

/// Layout rows: a ZPL layout, and the records and fields of a field layout.
void insereLayoutZPL(PlantDb& plant, int id, const QString& sql, const QString& zpl203, const QString& zpl300 = {},
                     const QString& zpl600 = {});
void insereLayoutCampos(PlantDb& plant, int id, const QString& sql, int ativo = 1);
void insereRegistro(PlantDb& plant, int idLayout, int idRegistro, int ordem, bool fixo);
void insereCampo(PlantDb& plant, int idRegistro, int idCampo, int ordem, const QString& tipo, const QString& conteudo,
                 const db::Variant& formato = {}, const db::Variant& tamanho = {}, bool eliminaEspaco = false);

/// The demo database with the demo workstation, and a folder for printer ports.
class LabelTest : public ::testing::Test {
protected:
    LabelTest();
    /// The demo plant of the given kind (a plant file or the plant server).
    explicit LabelTest(Backend backend);
    ~LabelTest() override;
    QString porta(const QString& nome) const { return pasta.filePath(nome); }

    /// The print files of field layouts ("TORVA" under the temporary folder).
    QString pastaImpressao() const;

    PlantDb plant{true};
    EstacaoDemo estacao;
    /// Stands still: a request handed it dates its print file predictably.
    RelogioAjustavel relogio;
    QTemporaryDir pasta;

private:
    VariavelDeAmbiente tmp_;
};

/// The same label test on both kinds of plant.
class LabelBothTest : public LabelTest, public ::testing::WithParamInterface<Backend> {
protected:
    LabelBothTest() : LabelTest(GetParam()) {}
};

}  // namespace testing_support

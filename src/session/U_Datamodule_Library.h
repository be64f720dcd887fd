#pragma once
// The data module: the shared connection "Data_Base", the language dispatcher,
// the grid translation, and the small shared query helpers every part calls.
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Variant.h"
#include "platform/lang/LangDispatcher.h"

#include <QImage>
#include <QObject>
#include <atomic>
#include <optional>

namespace session {

class TDataModule_Library : public QObject {
    Q_OBJECT
public:
    explicit TDataModule_Library(QObject* owner = nullptr);
    ~TDataModule_Library() override;

    db::TDatabase Database1;
    platform::lang::LangDispatcher siLangDispatcher_Main;

    /// Makes a company the session's current company.
    void SetEmpresa(double empresa);
    /// Makes `empresa` the session's company on `conn`, now and after every reconnect.
    static void SetEmpresa(db::Connection& conn, double empresa);

    /// Folder of the host executable, where the grid translation file is looked for.
    static QString hostFolder();

private:
    void DataModuleCreate();
    void Database1AfterConnect(db::TDatabase& database);
};

/// The design-time parameters of Database1, the defaults of a connection it opens itself.
QStringList defaultConnectionParams();
/// The role password of the connect-time statement: a setting, never logged or shown.
QString rolePassword();

// Shared query helpers. Each runs one statement on "Data_Base" with a short-lived query.
QString NomeEmpresa(double empresa);
std::optional<QImage> LogotipoEmpresa();
QString UsuarioBanco();
db::Variant BuscaCampo(const QString& tabela, const QString& campo, const QString& campoChave,
                       const QString& condicao, const db::Variant& valorChave);
db::Variant BuscaConfiguracao(const QString& coluna);
db::Variant EmpresaAtual();
double ProximoSequencial(const QString& sequencia);
platform::DateTime DataHoraServidor();
/// The server's clock as a query made ready to run with others, and its answer once it ran.
void PreparaDataHoraServidor(db::TQuery& q);
platform::DateTime DataHoraServidor(const db::TQuery& lida);
/// The plant server's clock as its last read found it (read for each box anyway), for the
/// service's metrics: the station's clock minus the server's at the middle of the read, and
/// the read's round trip. Any thread.
struct MedidasRelogioServidor {
    static inline std::atomic<bool> lida{false};
    static inline std::atomic<qint64> diferencaUs{0};
    static inline std::atomic<qint64> idaEVoltaUs{0};
};
void LimpaClausulaIn(int chave);
void InsereClausulaIn(int chave, const db::Variant& valor);
/// The same statements made ready on a query, to run together with others.
void PreparaLimpaClausulaIn(db::TQuery& q, int chave);
void PreparaInsereClausulaIn(db::TQuery& q, int chave, const db::Variant& valor);
QString NomeEstacao();
QString PastaTemporaria();
void SetarDataUtilizacaoLayout(const QString& databaseName, double idLayout);
QString HexParaTexto(const QByteArray& hex);
QString ParametrosSessaoBDE();

}  // namespace session

#include "plugin/Library.h"

#include "contract/Contrato.h"
#include "dialogs/C_PesquisaGlobal.h"
#include "dialogs/C_PesquisaGlobal2.h"
#include "dialogs/C_PesquisaGlobal5.h"
#include "dialogs/C_PesquisaGlobal5Report.h"
#include "dialogs/U_Erro.h"
#include "platform/clock/Clock.h"
#include "platform/db/Connection.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "session/U_Datamodule_Library.h"
#include "station/U_ProducaoAutomatizada.h"
#include "station/U_ProducaoAutomatizada_SemJanela.h"

#include <QApplication>

namespace plugin {

dialogs::TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;
dialogs::TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;
dialogs::TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;
dialogs::TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr;
dialogs::TF_Erro* F_Erro = nullptr;
session::TDataModule_Library* DataModule_Library = nullptr;
QPointer<station::TF_ProducaoAutomatizada> F_ProducaoAutomatizada;

namespace {
template <typename T>
void freeGlobal(T*& global) {
    // The reference is cleared before the object goes, as anything reached from the
    // destructor must not find a half-destroyed object through it.
    T* object = global;
    global = nullptr;
    delete object;
}
}  // namespace

Library& Library::instance() {
    static Library library;
    return library;
}

Library::~Library() {
    // Unloaded without LibExit: free what is ours while Qt is still there.
    if (QCoreApplication::instance()) exit();
}

QWidget* Library::applicationWindow() {
    if (!window_) {
        window_ = std::make_unique<QWidget>();
        window_->setObjectName(QStringLiteral("LibraryApplicationWindow"));
        window_->setAttribute(Qt::WA_DontShowOnScreen);
    }
    return window_.get();
}

void Library::load() {
    if (loaded_ || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    loaded_ = true;
    QWidget* owner = applicationWindow();
    F_PesquisaGlobal = new dialogs::TF_PesquisaGlobal(owner);
    F_PesquisaGlobal2 = new dialogs::TF_PesquisaGlobal2(owner);
    F_PesquisaGlobal5 = new dialogs::TF_PesquisaGlobal5(owner);
    F_PesquisaGlobal5Report = new dialogs::TF_PesquisaGlobal5Report(owner);
    F_Erro = new dialogs::TF_Erro(owner);
    DataModule_Library = new session::TDataModule_Library(owner);
    platform::setShortDateFormat(QStringLiteral("dd/MM/yyyy"));
}

void Library::dbSync(void* hostDatabaseHandle) {
    load();
    applicationWindow();
    platform::ui::setExceptionHandler([](QObject* sender, const std::exception& e) {
        if (F_Erro) F_Erro->Translate(sender, e);
    });
    db::TDatabase& database = DataModule_Library->Database1;
    database.closeDataSets();
    database.close();
    auto* host = static_cast<db::Connection*>(hostDatabaseHandle);
    database.setHandle(host);
    const QString params = session::ParametrosSessaoBDE();
    database.setHandle(nullptr);
    database.params = params.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    database.setHandle(host);
    bool ok = false;
    int language = database.paramValue(QStringLiteral("LANGUAGE")).trimmed().toInt(&ok);
    if (!ok) language = 1;
    DataModule_Library->siLangDispatcher_Main.setActiveLanguage(language);
}

void Library::openStation(bool modal, const platform::Clock& relogio) {
    load();
    // The host asks for a headless run through its environment: the exports stay three.
    if (qEnvironmentVariableIsSet(contract::kAmbienteLinhaSemJanela)) {
        const int codigo = station::ExecutaSemJanela(qEnvironmentVariableIntValue(contract::kAmbienteLinhaSemJanela),
                                                     qEnvironmentVariableIntValue(contract::kAmbienteCaixasSemJanela));
        // How the run ended goes back the same way, for the host's exit code.
        if (QCoreApplication* app = QCoreApplication::instance()) app->setProperty(contract::kPropriedadeSaidaSemJanela, codigo);
        return;
    }
    auto* form = new station::TF_ProducaoAutomatizada(applicationWindow(), relogio);
    F_ProducaoAutomatizada = form;
    if (!modal) {
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
        return;
    }
    std::unique_ptr<station::TF_ProducaoAutomatizada> owned(form);
    platform::ui::guarded(nullptr, [&] {
        const platform::DateTime server = session::DataHoraServidor();
        const platform::DateTime local = relogio.now();
        if (local.days >= server.days - 0.125 && local.days <= server.days + 0.125) {
            platform::ui::execModal(*form);
        } else {
            platform::ui::messageBox({QStringLiteral("Aviso"),
                                      QStringLiteral("Data/hora do servidor é muito diferente do computador local."),
                                      platform::ui::Icon::Warning,
                                      {platform::ui::Result::Ok}});
        }
    });
}

void Library::exit() {
    if (!loaded_) return;
    encerraEstacoes();
    freeGlobal(F_PesquisaGlobal);
    freeGlobal(F_PesquisaGlobal2);
    freeGlobal(F_PesquisaGlobal5);
    freeGlobal(F_PesquisaGlobal5Report);
    freeGlobal(F_Erro);
    freeGlobal(DataModule_Library);
    platform::ui::setExceptionHandler({});
    window_.reset();
    loaded_ = false;
}

void Library::encerraEstacoes() {
    if (!window_) return;
    // A modeless station still open has its reader thread in the middle of the line's
    // boxes, on the data module's database: it stops as its stop button stops it (the
    // line is told the station is off) and goes, waiting for its threads, before
    // anything it works with is freed. The host unloads the library next.
    for (auto* tela : window_->findChildren<station::TF_ProducaoAutomatizada*>(Qt::FindDirectChildrenOnly)) {
        try {
            if (!tela->podeFechar()) tela->btnInicioClick();
        } catch (const std::exception&) {
            // A stop that fails halfway still ends the threads below.
        }
        delete tela;
    }
}

}  // namespace plugin

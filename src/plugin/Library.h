#pragma once
// The library's application object: it owns the library-wide objects from load
// to LibExit and carries out the three exports.
#include "platform/clock/Clock.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace dialogs {
class TF_PesquisaGlobal;
class TF_PesquisaGlobal2;
class TF_PesquisaGlobal5;
class TF_PesquisaGlobal5Report;
class TF_Erro;
}  // namespace dialogs
namespace session {
class TDataModule_Library;
}
namespace station {
class TF_ProducaoAutomatizada;
}

namespace plugin {

// The library-wide references.
extern dialogs::TF_PesquisaGlobal* F_PesquisaGlobal;
extern dialogs::TF_PesquisaGlobal2* F_PesquisaGlobal2;
extern dialogs::TF_PesquisaGlobal5* F_PesquisaGlobal5;
extern dialogs::TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;
extern dialogs::TF_Erro* F_Erro;
extern session::TDataModule_Library* DataModule_Library;
extern QPointer<station::TF_ProducaoAutomatizada> F_ProducaoAutomatizada;

class Library {
public:
    static Library& instance();
    ~Library();

    /// Creates the library-wide objects; runs once, as soon as a Qt application exists.
    void load();
    bool loaded() const { return loaded_; }
    /// Takes over the host's open connection (a db::Connection*).
    void dbSync(void* hostDatabaseHandle);
    /// Opens the station screen, modally after the clock check, or modelessly; the screen
    /// runs on `relogio`, which must outlive it.
    void openStation(bool modal, const platform::Clock& relogio = platform::systemClock());
    /// Frees the library-wide objects; safe to run twice.
    void exit();

    /// The library's hidden application window, owner of its forms.
    QWidget* applicationWindow();

private:
    Library() = default;
    /// Stops and destroys the modeless stations still open.
    void encerraEstacoes();
    bool loaded_ = false;
    std::unique_ptr<QWidget> window_;
};

}  // namespace plugin

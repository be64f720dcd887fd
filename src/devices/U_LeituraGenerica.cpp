/*
 * Reads one scale message for the weighing in progress: waits if configured, decodes, stores the
 * weight and returns it as text, reporting exceptions in a dialog.
 */
#include "devices/U_LeituraGenerica.h"

#include "devices/U_RotinaBalanca_Texto.h"
#include "platform/Error.h"
#include "platform/thread/Thread.h"
#include "platform/ui/Dialogs.h"

#include <QThread>

namespace devices {

QString LeituraGenerica(const TContextoLeituraGenerica& thread, const QVariant& mensagem) {
    QString resultado;
    if (!thread.pesagemAtiva) return resultado;
    // Cleared before anything can fail, so an unreadable message or an exception leaves 0 and not
    // the previous weight. When no weighing is active it is left untouched.
    thread.Peso_Gravar = 0;
    QString erro;
    try {
        if (thread.TempoEspera > 0) {
            if (thread.Aguarda)
                thread.Aguarda(thread.TempoEspera);
            else
                QThread::msleep(static_cast<unsigned long>(thread.TempoEspera));
        }
        thread.objBalanca.processarString(mensagem);
        // A message without a readable weight of its own weighs nothing: the decoder's
        // carried-over weight belongs to an earlier message, maybe an earlier box.
        if (!thread.objBalanca.PesoLido()) return resultado;
        thread.Peso_Gravar = thread.objBalanca.Peso();
        return NumeroParaTexto(thread.Peso_Gravar);
    } catch (const std::exception& e) {
        erro = platform::messageOf(e);
    } catch (...) {
        erro = QStringLiteral("erro desconhecido");
    }
    // The text can be captured by reference because Synchronize returns only after the dialog has
    // closed, while erro is still alive.
    platform::TThread::Synchronize([&erro] {
        platform::ui::messageBox(platform::ui::MessageRequest{
            QStringLiteral("Erro"), QStringLiteral("Erro na Rotina de Pesagem Genérica. Erro:") + erro,
            platform::ui::Icon::Error});
    });
    return resultado;
}

}  // namespace devices

// Devices of the lines that are not read through the PLC: the packing machine's and
// the conveyor's sockets, the barcode reader and the scales.
#include "platform/Error.h"
#include "station/U_ProducaoAutomatizada.h"
#include "station/U_ProducaoAutomatizada_Thread.h"

namespace station {

void TThreadLeitura::VerificarPerifericos() {
    Q_LinhaProducao->close();
    Q_LinhaProducao->paramByName(QStringLiteral("id_linha_producao")).setValue(FTela.CampoLinha(QStringLiteral("id_linha_producao")));
    Q_LinhaProducao->open();
    vHabilitado_UE = FTela.Q_Parametros.active() && !FTela.Q_Parametros.isEmpty() &&
                     FTela.Q_Parametros.fieldByName(QStringLiteral("Habilitado_UE")).asInteger() == 1;
    if (FTela.CampoLinha(QStringLiteral("descricao")).toString() == QLatin1StringView("TODAS") &&
        FTela.Q_ValidaTodasLinhasAplipack.active() && !FTela.Q_ValidaTodasLinhasAplipack.isEmpty())
        vEsteira = QStringLiteral("Aplipack");
    throw platform::Error(QStringLiteral("Dispositivos da linha ainda não disponíveis"));
}

QString TThreadLeitura::LeituraLeitorBalanca() { return {}; }

void TThreadLeitura::FechaDispositivos() {
    if (vEsteira == QLatin1StringView("Asuan")) {
        DesconectarThread();
        return;
    }
}

}  // namespace station

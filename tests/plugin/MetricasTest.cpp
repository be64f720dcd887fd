// The weighing and label figures of /metrics, as the station counts them and the host
// writes them: the series names a dashboard reads.
#include "contract/Contrato.h"
#include "host/service/MetricsServer.h"
#include "station/U_ProducaoAutomatizada_SemJanela.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

TEST(Metricas, PesagensInstaveisPorLinhaEFaltasGs1DasEtiquetas) {
    station::TMetricasSemJanela m;
    m.PesagemInstavel(4);
    m.PesagemInstavel(4);
    m.PesagemInstavel(5);
    m.FaltasGs1(2);
    m.FaltasGs1(0);
    QCoreApplication* app = QCoreApplication::instance();
    ASSERT_NE(app, nullptr);
    app->setProperty(contract::kPropriedadeMetricas, m.Instantaneo());
    const QByteArray texto = host::MetricsServer(QStringLiteral("teste")).metricsText();
    app->setProperty(contract::kPropriedadeMetricas, QVariant());
    for (const char* linha : {"producao_automatica_weighings_unstable_total{line=\"4\"} 2\n",
                              "producao_automatica_weighings_unstable_total{line=\"5\"} 1\n",
                              "# TYPE producao_automatica_weighings_unstable_total counter\n",
                              "producao_automatica_label_gs1_faults_total 2\n"})
        EXPECT_TRUE(texto.contains(linha)) << linha << "\n" << texto.toStdString();
}

}  // namespace

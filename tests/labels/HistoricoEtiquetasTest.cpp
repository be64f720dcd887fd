// The labels a station sent lately: bounded, found by their log row, filled from the
// label jobs' threads at once.
#include "labels/HistoricoEtiquetas.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

namespace {

using labels::TEtiquetaEnviada;
using labels::THistoricoEtiquetas;
using labels::TipoEtiquetaEnviada;

TEtiquetaEnviada etiqueta(qint64 registro, TipoEtiquetaEnviada tipo = TipoEtiquetaEnviada::Caixa) {
    TEtiquetaEnviada e;
    e.texto = QStringLiteral("^XA^FO10,10^FD%1^FS^XZ").arg(registro);
    e.tipo = tipo;
    e.preEtiqueta = QString::number(300000 + registro);
    e.idProducaoAutomatica = registro;
    return e;
}

TEST(HistoricoEtiquetas, GuardaAsUltimasEAchaPeloRegistro) {
    THistoricoEtiquetas h(5);
    EXPECT_FALSE(h.Ultima(TipoEtiquetaEnviada::Caixa));
    EXPECT_EQ(h.Versao(), 0u);
    h.Registra(etiqueta(1, TipoEtiquetaEnviada::Erro));
    for (qint64 r = 2; r <= 8; ++r) h.Registra(etiqueta(r));
    EXPECT_EQ(h.Quantidade(), 5);
    EXPECT_EQ(h.Versao(), 8u);
    // Rows 1 to 3 went out with the oldest labels; 4 to 8 are there, each its own.
    for (qint64 r = 1; r <= 8; ++r) {
        const auto e = h.DoRegistro(r);
        EXPECT_EQ(e.has_value(), r >= 4) << r;
        if (e) {
            EXPECT_EQ(e->texto, etiqueta(r).texto) << r;
        }
    }
    EXPECT_FALSE(h.DoRegistro(0));
    // The last error label outlives the box labels that pushed it out.
    ASSERT_TRUE(h.Ultima(TipoEtiquetaEnviada::Erro));
    EXPECT_EQ(h.Ultima(TipoEtiquetaEnviada::Erro)->idProducaoAutomatica, 1);
    EXPECT_EQ(h.Ultima(TipoEtiquetaEnviada::Caixa)->idProducaoAutomatica, 8);
    EXPECT_EQ(h.Ultima(TipoEtiquetaEnviada::Caixa)->sequencia, 8u);

    // A label printed again for the same row: the newest is the one shown.
    TEtiquetaEnviada reimpressa = etiqueta(6);
    reimpressa.texto = QStringLiteral("reimpressa");
    h.Registra(reimpressa);
    EXPECT_EQ(h.DoRegistro(6)->texto, QStringLiteral("reimpressa"));

    // A text beyond any plant's label is kept cut, so the memory stays bounded.
    TEtiquetaEnviada enorme = etiqueta(9);
    enorme.texto = QString(THistoricoEtiquetas::kTamanhoMaximoTexto * 3, u'x');
    h.Registra(enorme);
    EXPECT_EQ(h.DoRegistro(9)->texto.size(), THistoricoEtiquetas::kTamanhoMaximoTexto);
}

TEST(HistoricoEtiquetas, ZplOuTextoDeCampos) {
    TEtiquetaEnviada e;
    for (const auto& [texto, zpl] : {std::pair{"^XA^FDx^FS^XZ", true}, std::pair{"\r\n  ^xa^XZ", true},
                                     std::pair{"<a7>\r\nb     .\r\n", false}, std::pair{"", false}}) {
        e.texto = QString::fromLatin1(texto);
        EXPECT_EQ(e.ehZPL(), zpl) << texto;
    }
}

// Two label jobs writing while the screen reads: every label is counted once, the bound
// holds, and each row still finds its own label.
TEST(HistoricoEtiquetas, DuasThreadsEscrevendoEUmaLendo) {
    constexpr int kPorThread = 2000;
    THistoricoEtiquetas h;
    std::atomic<bool> fim{false};
    std::thread leitor([&] {
        while (!fim) {
            if (const auto e = h.Ultima(TipoEtiquetaEnviada::Caixa)) {
                ASSERT_EQ(e->texto, etiqueta(e->idProducaoAutomatica).texto);
            }
            ASSERT_LE(h.Quantidade(), THistoricoEtiquetas::kCapacidade);
        }
    });
    auto escritor = [&](qint64 primeiro) {
        for (qint64 r = primeiro; r < primeiro + kPorThread; ++r)
            h.Registra(etiqueta(r, r % 7 == 0 ? TipoEtiquetaEnviada::Erro : TipoEtiquetaEnviada::Caixa));
    };
    std::thread a(escritor, 1), b(escritor, 100001);
    a.join();
    b.join();
    fim = true;
    leitor.join();
    EXPECT_EQ(h.Versao(), 2u * kPorThread);
    EXPECT_EQ(h.Quantidade(), THistoricoEtiquetas::kCapacidade);
    // The labels kept are whole, each found by its own row, none twice.
    int achadas = 0;
    for (const qint64 inicio : {qint64{1}, qint64{100001}})
        for (qint64 r = inicio; r < inicio + kPorThread; ++r)
            if (const auto e = h.DoRegistro(r)) {
                ++achadas;
                EXPECT_EQ(e->preEtiqueta, QString::number(300000 + r));
                EXPECT_EQ(e->texto, etiqueta(r).texto);
            }
    EXPECT_EQ(achadas, THistoricoEtiquetas::kCapacidade);
}

}  // namespace

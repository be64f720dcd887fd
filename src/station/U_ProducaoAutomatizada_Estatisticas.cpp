/*
 * Keeps a rolling hour of box results in one-minute buckets and turns them into totals, a reject
 * rate, a pace and a ranking of errors. Caixa writes the current minute's bucket, and Instantaneo
 * reads the buckets under the same mutex, passing over those stamped outside the window, so no
 * timer has to clear old counts. ResumoEstatisticas then words such a snapshot as text with
 * Brazilian number formatting.
 */
#include "station/U_ProducaoAutomatizada_Estatisticas.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace station {

namespace {

// Bounds what a rejection worded without a code can make the counts keep.
constexpr qsizetype kTamanhoCodigo = 40;
constexpr qsizetype kMensagensGuardadas = 200;

/// "ERROR_0001" of "ERROR_0001: ..."; a rejection worded otherwise is its own code.
QString codigoDe(const QString& erro) {
    const QString texto = erro.trimmed();
    const qsizetype doisPontos = texto.indexOf(u':');
    return (doisPontos > 0 ? texto.left(doisPontos) : texto).left(kTamanhoCodigo);
}

const QLocale& brasil() {
    static const QLocale l(QLocale::Portuguese, QLocale::Brazil);
    return l;
}

}  // namespace

TEstatisticasLinha::TEstatisticasLinha(Relogio relogio) : FRelogio(std::move(relogio)) {}

qint64 TEstatisticasLinha::MinutoDe(platform::DateTime t) {
    // Through whole milliseconds: an instant on the minute is never the minute before.
    const auto ms = static_cast<qint64>(std::llround(t.days * 86400000.0));
    // Rounds down below zero too: -1 ms gives (-1 - 59999) / 60000 = -1, where plain division
    // would give 0 and mix it with the first minute.
    return ms >= 0 ? ms / 60000 : (ms - 59999) / 60000;
}

void TEstatisticasLinha::Caixa(const QString& erro) {
    const qint64 minuto = MinutoDe(FRelogio());
    std::lock_guard l(FMutex);
    Balde& b = FBaldes[static_cast<size_t>(((minuto % kMinutos) + kMinutos) % kMinutos)];
    // Slots repeat every kMinutos minutes, so minute 125 lands in slot 5 over minute 65. A
    // different stamp means old counts, which must go before this box is added.
    if (b.minuto != minuto) b = Balde{minuto, 0, 0, {}};
    if (erro.trimmed().isEmpty()) {
        ++b.aceitas;
    } else {
        ++b.rejeitadas;
        const QString codigo = codigoDe(erro);
        ++b.erros[codigo];
        FMensagens.insert(codigo, erro.trimmed());
        if (FMensagens.size() > kMensagensGuardadas) EsqueceMensagensForaDaHora();
    }
    ++FVersao;
}

// Expects FMutex to be held already, as Caixa does; locking again here would deadlock. Stale
// buckets not yet overwritten still protect their codes, so a wording may outlive the hour but is
// not dropped while Instantaneo can need it.
void TEstatisticasLinha::EsqueceMensagensForaDaHora() {
    for (auto it = FMensagens.begin(); it != FMensagens.end();) {
        const bool naHora = std::any_of(FBaldes.cbegin(), FBaldes.cend(),
                                        [&](const Balde& b) { return b.minuto >= 0 && b.erros.contains(it.key()); });
        it = naHora ? std::next(it) : FMensagens.erase(it);
    }
}

TEstatisticasLinha::Quadro TEstatisticasLinha::Instantaneo() const {
    const qint64 agora = MinutoDe(FRelogio());
    Quadro q;
    q.minutos.reserve(kMinutos);
    QHash<QString, int> erros;
    qint64 primeiro = -1;
    std::lock_guard l(FMutex);
    for (qint64 m = agora - kMinutos + 1; m <= agora; ++m) {
        const Balde& b = FBaldes[static_cast<size_t>(((m % kMinutos) + kMinutos) % kMinutos)];
        Minuto minuto{m, 0, 0};
        if (b.minuto == m) {
            minuto.aceitas = b.aceitas;
            minuto.rejeitadas = b.rejeitadas;
            for (auto it = b.erros.cbegin(); it != b.erros.cend(); ++it) erros[it.key()] += it.value();
            if (primeiro < 0 && b.aceitas + b.rejeitadas > 0) primeiro = m;
        }
        q.aceitas += minuto.aceitas;
        q.rejeitadas += minuto.rejeitadas;
        q.minutos.push_back(minuto);
    }
    const int total = q.aceitas + q.rejeitadas;
    if (total > 0) {
        q.taxaRejeicao = static_cast<double>(q.rejeitadas) / total;
        // Divides by the minutes since the first box, not by the whole hour, so a line just
        // started shows its real pace: 30 boxes, the first 9 minutes ago, give 30 / 10 = 3.0.
        q.caixasPorMinuto = static_cast<double>(total) / static_cast<double>(agora - primeiro + 1);
    }
    for (auto it = erros.cbegin(); it != erros.cend(); ++it)
        q.erros.push_back({it.key(), FMensagens.value(it.key(), it.key()), it.value()});
    // The tie-break by code keeps the order stable between snapshots, since QHash iterates in no
    // fixed order.
    std::sort(q.erros.begin(), q.erros.end(), [](const Erro& a, const Erro& b) {
        return a.quantidade != b.quantidade ? a.quantidade > b.quantidade : a.codigo < b.codigo;
    });
    return q;
}

quint64 TEstatisticasLinha::Versao() const {
    std::lock_guard l(FMutex);
    return FVersao;
}

QString TextoPercentual(double taxa) { return brasil().toString(taxa * 100.0, 'f', 1) + u'%'; }

QStringList ResumoEstatisticas(const TEstatisticasLinha::Quadro& quadro) {
    const int total = quadro.aceitas + quadro.rejeitadas;
    QStringList linhas{
        QStringLiteral("Última hora: %1 caixas (%2 aceitas, %3 rejeitadas)").arg(total).arg(quadro.aceitas).arg(quadro.rejeitadas),
        QStringLiteral("Caixas por minuto na última hora: %1").arg(brasil().toString(quadro.caixasPorMinuto, 'f', 1)),
        QStringLiteral("Taxa de rejeição na última hora: %1").arg(TextoPercentual(quadro.taxaRejeicao))};
    if (quadro.erros.empty()) {
        linhas << QStringLiteral("Erros da última hora: nenhum");
        return linhas;
    }
    linhas << QStringLiteral("Erros da última hora por quantidade:");
    for (const auto& e : quadro.erros) linhas << QStringLiteral("  %1 x %2").arg(e.quantidade).arg(e.mensagem);
    return linhas;
}

}  // namespace station

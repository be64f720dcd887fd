#pragma once
// The line's last hour in figures, counted as each box ends (no query): boxes per
// minute, accepted and rejected, the reject rate and the rejections by error code.
#include "platform/clock/DateTime.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <mutex>
#include <vector>

namespace station {

class TEstatisticasLinha {
public:
    static constexpr int kMinutos = 60;
    using Relogio = std::function<platform::DateTime()>;

    struct Minuto {
        /// Minutes since the clock's day zero (see MinutoDe).
        qint64 minuto = 0;
        int aceitas = 0;
        int rejeitadas = 0;
    };
    struct Erro {
        /// "ERROR_0001".
        QString codigo;
        /// As the station words it ("ERROR_0001: Não leitura de pré-etiqueta na balança"),
        /// the last one met of the code.
        QString mensagem;
        int quantidade = 0;
    };
    /// The last kMinutos minutes up to the current one.
    struct Quadro {
        /// Oldest first, the current minute last; always kMinutos of them.
        std::vector<Minuto> minutos;
        int aceitas = 0;
        int rejeitadas = 0;
        /// Rejected of all boxes, 0 to 1 (0 with no box).
        double taxaRejeicao = 0;
        /// Boxes per minute from the hour's first box's minute to the current one.
        double caixasPorMinuto = 0;
        /// Most frequent first; equal counts by code.
        std::vector<Erro> erros;
    };

    explicit TEstatisticasLinha(Relogio relogio);

    /// A box ended (any thread): `erro` empty for an accepted box, else its rejection.
    void Caixa(const QString& erro);
    Quadro Instantaneo() const;
    /// Changes with every box (a reader redraws only when it moved, or the minute did).
    quint64 Versao() const;
    /// The minute an instant falls in.
    static qint64 MinutoDe(platform::DateTime t);

private:
    struct Balde {
        qint64 minuto = -1;
        int aceitas = 0;
        int rejeitadas = 0;
        QHash<QString, int> erros;
    };

    void EsqueceMensagensForaDaHora();

    Relogio FRelogio;
    mutable std::mutex FMutex;
    std::array<Balde, kMinutos> FBaldes;
    /// Per code, its latest wording.
    QHash<QString, QString> FMensagens;
    quint64 FVersao = 0;
};

/// The figures as lines of the headless run's summary.
QStringList ResumoEstatisticas(const TEstatisticasLinha::Quadro& quadro);

/// A rate as the operator reads it: "4,2%".
QString TextoPercentual(double taxa);

}  // namespace station

#include "devices/U_JanelaPesagem.h"

namespace devices {

QString CodigoResultado(TResultadoPesagem resultado) {
    switch (resultado) {
    case TResultadoPesagem::Estavel: return QStringLiteral("ESTAVEL");
    case TResultadoPesagem::Instavel: return QStringLiteral("INSTAVEL");
    case TResultadoPesagem::NaoEstabilizou: return QStringLiteral("NAO_ESTABILIZOU");
    case TResultadoPesagem::SemLeitura: return QStringLiteral("SEM_LEITURA");
    }
    return {};
}

TJanelaPesagem::TJanelaPesagem(bool somenteEstavel, QString textoSobrecarga)
    : FSomenteEstavel(somenteEstavel), FTextoSobrecarga(std::move(textoSobrecarga).trimmed()) {}

bool TJanelaPesagem::Aceita(const TLeituraBalanca& l) const {
    // An empty platform at rest weighs no box either: a box that lands and never settles
    // did not settle, whatever the platform said before it came.
    return !FSomenteEstavel || (l.estavel && l.peso > 0 && !l.sobrecarga);
}

void TJanelaPesagem::Leitura(const QString& bruto, std::optional<TLeituraBalanca> leitura, bool repetida) {
    if (!repetida) ++FLeituras;
    const bool textoSobrecarga = !FTextoSobrecarga.isEmpty() && bruto.contains(FTextoSobrecarga, Qt::CaseInsensitive);
    if (!leitura) {
        // An overload message seldom carries a readable weight; it is still what the scale said last.
        if (textoSobrecarga && FSomenteEstavel) FRecusada = TLeituraBalanca{bruto, {}, 0, false, true};
        return;
    }
    if (leitura->estavel && !repetida) ++FEstaveis;
    leitura->bruto = bruto;
    leitura->sobrecarga = leitura->sobrecarga || textoSobrecarga;
    if (Aceita(*leitura)) {
        FMantida = std::move(leitura);
        FRecusada.reset();
    } else {
        FRecusada = std::move(leitura);
    }
}

TResultadoPesagem TJanelaPesagem::Resultado() const {
    if (FMantida) return FMantida->estavel ? TResultadoPesagem::Estavel : TResultadoPesagem::Instavel;
    return FRecusada ? TResultadoPesagem::NaoEstabilizou : TResultadoPesagem::SemLeitura;
}

QString TJanelaPesagem::MotivoSemPeso() const {
    const QString contagem = QStringLiteral("%1 leituras, %2 estáveis").arg(FLeituras).arg(FEstaveis);
    if (!FRecusada) return QStringLiteral("Nenhum peso lido na janela de pesagem (%1)").arg(contagem);
    const QString valor = FRecusada->texto + QStringLiteral(" kg");
    if (FRecusada->sobrecarga)
        return QStringLiteral("Balança em sobrecarga até o fim da janela de pesagem: \"%1\" (%2)").arg(FRecusada->bruto, contagem);
    if (FRecusada->peso < 0)
        return QStringLiteral("Peso negativo até o fim da janela de pesagem: %1 (%2)").arg(valor, contagem);
    if (FRecusada->estavel)
        return QStringLiteral("Balança vazia até o fim da janela de pesagem: %1 (%2)").arg(valor, contagem);
    return QStringLiteral("Peso não estabilizou na janela de pesagem: último valor instável %1 (%2)").arg(valor, contagem);
}

}  // namespace devices

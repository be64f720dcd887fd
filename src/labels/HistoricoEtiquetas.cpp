/*
 * Keeps a capped queue of sent labels plus a separate copy of the newest one of each kind, all
 * guarded by one mutex. Registra numbers each entry as it stores it, and the readers hand out
 * copies, so nothing refers to the queue once the lock is released. A reader can compare Versao
 * with the number it last saw to learn that something newer arrived.
 */
#include "labels/HistoricoEtiquetas.h"

#include <algorithm>

namespace labels {

bool TEtiquetaEnviada::ehZPL() const { return texto.contains(QLatin1StringView("^XA"), Qt::CaseInsensitive); }

THistoricoEtiquetas::THistoricoEtiquetas(int capacidade) : FCapacidade(static_cast<size_t>(std::max(capacidade, 1))) {}

void THistoricoEtiquetas::Registra(TEtiquetaEnviada etiqueta) {
    if (etiqueta.texto.size() > kTamanhoMaximoTexto) etiqueta.texto.truncate(kTamanhoMaximoTexto);
    etiqueta.texto.squeeze();
    std::lock_guard l(FMutex);
    etiqueta.sequencia = ++FSequencia;
    (etiqueta.tipo == TipoEtiquetaEnviada::Erro ? FUltimoErro : FUltimaCaixa) = etiqueta;
    // Room is made before the push, so the size stays within FCapacidade, which the constructor
    // raises to at least 1.
    if (FEtiquetas.size() >= FCapacidade) FEtiquetas.pop_front();
    FEtiquetas.push_back(std::move(etiqueta));
}

std::optional<TEtiquetaEnviada> THistoricoEtiquetas::Ultima(TipoEtiquetaEnviada tipo) const {
    std::lock_guard l(FMutex);
    return tipo == TipoEtiquetaEnviada::Erro ? FUltimoErro : FUltimaCaixa;
}

std::optional<TEtiquetaEnviada> THistoricoEtiquetas::DoRegistro(qint64 idProducaoAutomatica) const {
    if (idProducaoAutomatica <= 0) return std::nullopt;
    std::lock_guard l(FMutex);
    const auto it = std::find_if(FEtiquetas.rbegin(), FEtiquetas.rend(), [&](const TEtiquetaEnviada& e) {
        return e.idProducaoAutomatica == idProducaoAutomatica;
    });
    if (it == FEtiquetas.rend()) return std::nullopt;
    return *it;
}

int THistoricoEtiquetas::Quantidade() const {
    std::lock_guard l(FMutex);
    return static_cast<int>(FEtiquetas.size());
}

quint64 THistoricoEtiquetas::Versao() const {
    std::lock_guard l(FMutex);
    return FSequencia;
}

}  // namespace labels

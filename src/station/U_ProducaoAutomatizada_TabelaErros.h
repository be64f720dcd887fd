#pragma once
// The printable table of the station's error codes ("Tabela de Erros PLC/ERP").
#include "platform/clock/Clock.h"
#include "platform/db/Query.h"

#include <QImage>
#include <optional>

class QPagedPaintDevice;

namespace station {

/// `Q_ListError`: the fixed table of error codes, built from one-row selects of DUAL.
QStringList sqlListaErros();

/// The report `ppRListError` over `Q_ListError`.
class TRelatorioErros {
public:
    /// `relogio` dates the printout; it must outlive the report.
    explicit TRelatorioErros(const platform::Clock& relogio = platform::systemClock());

    db::TQuery Q_ListError;

    /// Closes and reopens the table.
    void reabre();
    /// Paints the report onto a paged device; returns the number of pages.
    int imprime(QPagedPaintDevice& device);

    /// Before print: the company logo, read once for the life of the report.
    void ppRListErrorBeforePrint();
    int logoTag() const { return logoTag_; }

private:
    const platform::Clock& relogio_;
    int logoTag_ = 0;
    std::optional<QImage> logo_;
};

}  // namespace station

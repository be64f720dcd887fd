#pragma once
// A CUPS scheduler of the test program's own: its configuration, spool and socket
// in a temporary folder, with raw queues that write what they receive into files.
// Started once per program on first use; CUPS_SERVER points the process at it.
#include <QByteArray>
#include <QString>
#include "support/Ambiente.h"

#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace testing_support {

class LocalCups {
public:
    /// The running scheduler, or nullptr (with the reason) when none can run here.
    static LocalCups* instance(QString* motivo = nullptr);
    ~LocalCups();

    /// Adds a raw queue whose output goes to a file of its own; returns false on failure.
    bool adicionaFila(const QString& nome, bool padrao = false);
    QString saida(const QString& fila) const;
    /// Forgets what a queue printed so far.
    void limpa(const QString& fila);
    /// Waits until the queue's file holds exactly the expected bytes; returns what it holds.
    QByteArray esperaSaida(const QString& fila, const QByteArray& esperado, int ms = 10000);
    /// The end of the scheduler's error log, for a failure's report.
    std::string registro() const;

private:
    LocalCups();
    bool inicia(QString& motivo);
    bool lpadmin(const QStringList& argumentos, QString* erro = nullptr);

    QTemporaryDir pasta_;
    QString socket_;
    qint64 pid_ = -1;
    std::optional<VariavelDeAmbiente> servidor_;  // CUPS_SERVER as it was before, once the scheduler goes
};

}  // namespace testing_support

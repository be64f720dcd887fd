#pragma once
// The printers of the workstation are the CUPS destinations; a spool job is a CUPS
// job. The scheduler is the one CUPS_SERVER (or the client configuration) names.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform::print {

/// The destinations in the order CUPS lists them (no instances).
QStringList printerNames();
/// The default destination; empty when there is none.
QString defaultPrinter();

/// The printer documents go to when none is named: the default one until a caller
/// chooses another for the whole program (as the workstation's current printer).
QString currentPrinter();
void setCurrentPrinter(const QString& name);
/// Makes the first printer whose name contains the key (ignoring case) the current
/// one; false, and the current printer unchanged, when none does.
bool selectPrinterContaining(const QString& key);

/// How far a spool job got. A job created and then failing is cancelled, so a
/// printer never receives part of a document.
struct SpoolResult {
    enum class Stage { Done, Open, Create, Transfer, Schedule };
    Stage failedAt = Stage::Done;
    int code = 0;  // the scheduler's status or the system error of the failed step
    bool ok() const { return failedAt == Stage::Done; }
};

/// MIME types of the documents.
inline constexpr const char* kRaw = "application/vnd.cups-raw";
inline constexpr const char* kText = "text/plain";

/// Queues one document on a printer, stage by stage: find the printer, create the
/// job, send the bytes, close the document (which schedules the job).
SpoolResult spool(const QString& printer, const QString& title, const QByteArray& data, const char* format = kRaw);

/// Prints text lines through the printer's driver (a text document).
SpoolResult printTextLines(const QString& printer, const QString& title, const QString& text);

}  // namespace platform::print

/*
 * Lists and chooses CUPS destinations and sends documents to them as jobs. The chosen printer is
 * process-wide state behind a mutex; while unset, each query asks CUPS for its default. spool
 * takes an explicit printer name and does not consult that choice, so callers pass
 * currentPrinter() when they want it. Its result names the stage that failed, and printTextLines
 * only normalises text before handing it to spool.
 */
#include "platform/print/Cups.h"

#include <cups/cups.h>

#include <mutex>
#include <optional>

namespace platform::print {
namespace {

std::mutex gCurrentMutex;
std::optional<QString> gCurrent;  // unset: follow the default destination

int statusCode() { return static_cast<int>(cupsLastError()); }

}  // namespace

QStringList printerNames() {
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QStringList names;
    for (int i = 0; i < n; ++i)
        if (!dests[i].instance) names << QString::fromUtf8(dests[i].name);
    // The array belongs to CUPS and is freed with the same count, after the names have been
    // copied.
    cupsFreeDests(n, dests);
    return names;
}

QString defaultPrinter() {
    // A null name asks CUPS for the default destination.
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    const QString name = dest ? QString::fromUtf8(dest->name) : QString();
    if (dest) cupsFreeDests(1, dest);
    return name;
}

QString currentPrinter() {
    {
        // The lock ends with this block, so it is not held while defaultPrinter queries the
        // scheduler.
        std::lock_guard lock(gCurrentMutex);
        if (gCurrent) return *gCurrent;
    }
    return defaultPrinter();
}

void setCurrentPrinter(const QString& name) {
    std::lock_guard lock(gCurrentMutex);
    if (name.isEmpty()) gCurrent.reset();
    else gCurrent = name;
}

bool selectPrinterContaining(const QString& key) {
    const QString wanted = key.toUpper();
    for (const QString& name : printerNames()) {
        // An empty key is contained in every name, so it selects the first printer listed.
        if (name.toUpper().contains(wanted)) {
            setCurrentPrinter(name);
            return true;
        }
    }
    return false;
}

SpoolResult spool(const QString& printer, const QString& title, const QByteArray& data, const char* format) {
    using Stage = SpoolResult::Stage;
    const QByteArray name = printer.toUtf8();
    const QByteArray docName = title.toUtf8();
    if (name.isEmpty()) return {Stage::Open, static_cast<int>(IPP_STATUS_ERROR_NOT_FOUND)};
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!dest) {
        const int code = statusCode();
        return {Stage::Open, code ? code : static_cast<int>(IPP_STATUS_ERROR_NOT_FOUND)};
    }
    // The destination only proves that the printer exists; the calls below use its name.
    cupsFreeDests(1, dest);

    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), docName.constData(), 0, nullptr);
    if (job <= 0) return {Stage::Create, statusCode()};
    auto cancel = [&](Stage stage) {
        // The status is read before cancelling, because the cancel request replaces CUPS's last
        // error. A zero status becomes an internal error, so a failed stage does not carry a
        // success code.
        const int code = statusCode();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        return SpoolResult{stage, code ? code : static_cast<int>(IPP_STATUS_ERROR_INTERNAL)};
    };
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, docName.constData(), format, 1) !=
        HTTP_STATUS_CONTINUE)
        return cancel(Stage::Transfer);
    // Empty data skips the write, but the document is still finished and the job scheduled.
    if (!data.isEmpty() &&
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.constData(), static_cast<size_t>(data.size())) !=
            HTTP_STATUS_CONTINUE) {
        cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
        return cancel(Stage::Transfer);
    }
    // IPP success codes, including success with warnings, lie below the redirection range;
    // anything from there up counts as failure.
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData()) >= IPP_STATUS_REDIRECTION_OTHER_SITE)
        return cancel(Stage::Schedule);
    return {};
}

SpoolResult printTextLines(const QString& printer, const QString& title, const QString& text) {
    QString lines = text;
    // Pairs go first: replacing lone "\r" first would turn "a\r\nb" into two line breaks.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(u'\r', u'\n');
    if (!lines.endsWith(u'\n')) lines += u'\n';
    return spool(printer, title, lines.toUtf8(), kText);
}

}  // namespace platform::print

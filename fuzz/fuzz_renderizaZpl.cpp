// The ZPL renderer on whatever text a layout or a file holds: it may only answer with a
// picture or none and the commands it skipped.
#include "labels/zpl/RenderizadorZpl.h"

#include <QByteArray>
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <memory>

// What Qt's font machinery and fontconfig keep for the life of the process, as in the
// tests (tests/lsan.supp): found at the first text with a new font or letter, not leaked.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\nleak:libdbus\nleak:libglib\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Text needs Qt's fonts, and they need the application object.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(*argc, *argv);
    labels::zpl::renderiza("^XA^FO10,10^A0N,30,30^FDAÇÃO^FS^XZ");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray zpl(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const labels::zpl::Renderizacao r = labels::zpl::renderiza(zpl);
    // A picture is never larger than the renderer's cap.
    if (!r.imagem.isNull() && (r.imagem.width() > 4000 || r.imagem.height() > 8000)) __builtin_trap();
    return 0;
}

#include "station/U_ProducaoAutomatizada_Mensagem.h"

namespace station {

TMontadorMensagem::TMontadorMensagem(std::function<void(const QString&)> entrega, std::function<void(int)> descarte,
                                     int silencioMs, QObject* parent)
    : QObject(parent), entrega_(std::move(entrega)), descarte_(std::move(descarte)) {
    silencio_.setSingleShot(true);
    silencio_.setInterval(silencioMs);
    connect(&silencio_, &QTimer::timeout, this, &TMontadorMensagem::expira);
}

void TMontadorMensagem::recebe(const QString& texto) {
    for (QChar c : texto) {
        if (c == u'\r' || c == u'\n') {
            if (!descartando_ && !buffer_.trimmed().isEmpty()) entrega_(buffer_);
            buffer_.clear();
            descartando_ = false;
            continue;
        }
        if (descartando_) continue;
        buffer_ += c;
        if (buffer_.size() > kMaxMensagem) {
            // The rest of this message is dropped up to its end (line break or silence).
            if (descarte_) descarte_(static_cast<int>(buffer_.size()));
            buffer_.clear();
            descartando_ = true;
        }
    }
    if (!buffer_.isEmpty() || descartando_) silencio_.start();
    else silencio_.stop();
}

void TMontadorMensagem::expira() {
    if (!descartando_ && !buffer_.trimmed().isEmpty()) entrega_(buffer_);
    buffer_.clear();
    descartando_ = false;
}

}  // namespace station

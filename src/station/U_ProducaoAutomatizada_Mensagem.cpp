/*
 * Gathers incoming characters in one buffer and hands on a message at a line break, where the rule
 * ends it, or when the silence timer fires. recebe handles the first two and restarts the timer
 * while something is pending; expira handles the third. Both share the buffer and the discard
 * flag, and a line break or silence resets the two together.
 */
#include "station/U_ProducaoAutomatizada_Mensagem.h"

namespace station {

namespace {
constexpr int kPosicoesFixas = 25;
}

TMontadorMensagem::TRegra TMontadorMensagem::LinhaString() {
    TRegra r;
    // Tested after each character. A "g" among the first 25 positions ends nothing; at position 26
    // or later it does, and the next character starts a new message.
    r.terminaAqui = [](const QString& t) { return t.size() > kPosicoesFixas && t.endsWith(u'g'); };
    r.pareceInteira = [](const QString&) { return false; };
    return r;
}

TMontadorMensagem::TRegra TMontadorMensagem::Empacotadora() {
    TRegra r;
    r.pareceInteira = [](const QString& t) { return t.size() >= kPosicoesFixas; };
    return r;
}

TMontadorMensagem::TMontadorMensagem(std::function<void(const QString&)> entrega, std::function<void(int)> descarte,
                                     TRegra regra, QObject* parent)
    : QObject(parent), entrega_(std::move(entrega)), descarte_(std::move(descarte)), regra_(std::move(regra)) {
    silencio_.setSingleShot(true);
    connect(&silencio_, &QTimer::timeout, this, &TMontadorMensagem::expira);
}

TMontadorMensagem::TMontadorMensagem(std::function<void(const QString&)> entrega, std::function<void(int)> descarte,
                                     int silencioMs, QObject* parent)
    : TMontadorMensagem(std::move(entrega), std::move(descarte), TRegra{{}, {}, silencioMs, silencioMs}, parent) {}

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
        if (regra_.terminaAqui && regra_.terminaAqui(buffer_)) {
            entrega_(buffer_);
            buffer_.clear();
            continue;
        }
        // A text of 4000 characters is still kept; the 4001st discards it.
        if (buffer_.size() > kMaxMensagem) {
            // The rest of this message is dropped up to its end (line break or silence).
            if (descarte_) descarte_(static_cast<int>(buffer_.size()));
            buffer_.clear();
            descartando_ = true;
        }
    }
    if (buffer_.isEmpty() && !descartando_) {
        silencio_.stop();
        return;
    }
    // Each delivery restarts the wait. Text being discarded gets the short one, since no rest of
    // it is wanted.
    const bool inteira = descartando_ || !regra_.pareceInteira || regra_.pareceInteira(buffer_);
    silencio_.start(inteira ? regra_.silencioMs : regra_.esperaRestoMs);
}

void TMontadorMensagem::expira() {
    if (!descartando_ && !buffer_.trimmed().isEmpty()) entrega_(buffer_);
    buffer_.clear();
    descartando_ = false;
}

}  // namespace station

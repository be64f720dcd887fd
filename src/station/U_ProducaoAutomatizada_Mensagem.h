#pragma once
// Puts the line controller's messages back together from what the socket delivers:
// TCP may cut one message in two or bring several at once. A message ends at a line
// break, where the controller's own format says it ends (a line string's weight "g"),
// or, from a controller that sends neither, when the line falls silent: briefly once
// the text looks whole, for up to esperaRestoMs while it is still short of a whole
// message (a pause on the network is not the end of a box). A message that grows
// beyond kMaxMensagem without ending is no box: it is dropped whole, so a flood of
// noise never reaches the reader thread.
#include <QObject>
#include <QTimer>
#include <functional>

namespace station {

class TMontadorMensagem : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxMensagem = 4000;

    /// How a controller's messages end.
    struct TRegra {
        /// The text so far is a whole message, delivered at once. Empty: never.
        std::function<bool(const QString&)> terminaAqui;
        /// A text without its end that looks whole ends after silencioMs; any other
        /// waits for its rest up to esperaRestoMs. Empty: every text looks whole.
        std::function<bool(const QString&)> pareceInteira;
        int silencioMs = 50;
        int esperaRestoMs = 1000;
    };
    /// The conveyor's line strings: product, pre-label, flags and pieces in 25 fixed
    /// positions, then the weight's digits and "g".
    static TRegra LinhaString();
    /// The packing machine's messages: 25 fixed positions, the last ones the weight.
    static TRegra Empacotadora();

    /// `entrega` receives each complete message (without its line break);
    /// `descarte` hears of an over-long one.
    TMontadorMensagem(std::function<void(const QString&)> entrega, std::function<void(int tamanho)> descarte,
                      TRegra regra, QObject* parent = nullptr);
    TMontadorMensagem(std::function<void(const QString&)> entrega, std::function<void(int tamanho)> descarte,
                      int silencioMs = 50, QObject* parent = nullptr);

    void recebe(const QString& texto);

private:
    void expira();

    std::function<void(const QString&)> entrega_;
    std::function<void(int)> descarte_;
    TRegra regra_;
    QString buffer_;
    bool descartando_ = false;
    QTimer silencio_;
};

}  // namespace station

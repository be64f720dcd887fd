#pragma once
// Puts the line controller's messages back together from what the socket delivers:
// TCP may cut one message in two or bring two at once. A message ends at a line
// break or, from a controller that sends none, when the line falls silent for a
// moment. A message that grows beyond kMaxMensagem without ending is no box: it is
// dropped whole, so a flood of noise never reaches the reader thread.
#include <QObject>
#include <QTimer>
#include <functional>

namespace station {

class TMontadorMensagem : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxMensagem = 4000;

    /// `entrega` receives each complete message (without its line break);
    /// `descarte` hears of an over-long one.
    TMontadorMensagem(std::function<void(const QString&)> entrega, std::function<void(int tamanho)> descarte,
                      int silencioMs = 50, QObject* parent = nullptr);

    void recebe(const QString& texto);

private:
    void expira();

    std::function<void(const QString&)> entrega_;
    std::function<void(int)> descarte_;
    QString buffer_;
    bool descartando_ = false;
    QTimer silencio_;
};

}  // namespace station

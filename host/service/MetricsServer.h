#pragma once
// /metrics (Prometheus text) and /health (JSON) of the headless station, read from the
// state the station publishes on the application object. Served on the main thread
// between the station's own events: a request that is too large, not a GET, or too slow
// is cut off, so a scraper never holds the cycle.
#include <QHostAddress>
#include <QHttpServer>
#include <QObject>

namespace host {

class MetricsServer : public QObject {
public:
    explicit MetricsServer(QString version);
    /// Starts listening; false (with the reason) when the address cannot be taken.
    bool listen(const QHostAddress& address, quint16 port, QString& error);

    /// The bodies, from the station's state now (main thread).
    QByteArray metricsText() const;
    /// HTTP status (200 or 503) and its JSON body.
    std::pair<int, QByteArray> health() const;

private:
    const QString version_;
    QHttpServer http_;
};

}  // namespace host

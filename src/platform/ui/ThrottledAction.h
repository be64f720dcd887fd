#pragma once
// Runs an action on request, at most once per interval: the first request runs at once,
// requests during the interval are folded into one run at its end. A screen that
// redraws after every event of a fast line stays current without holding the line back.
#include <QObject>
#include <QTimer>
#include <functional>

namespace platform::ui {

class ThrottledAction : public QObject {
public:
    ThrottledAction(int intervalMs, std::function<void()> action, QObject* parent = nullptr)
        : QObject(parent), action_(std::move(action)) {
        timer_.setSingleShot(true);
        timer_.setInterval(intervalMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            if (!pending_) return;
            pending_ = false;
            run();
        });
    }

    /// Call on the object's thread.
    void request() {
        if (timer_.isActive()) {
            pending_ = true;
            return;
        }
        run();
    }

    bool pending() const { return pending_; }

private:
    void run() {
        timer_.start();
        action_();
    }

    std::function<void()> action_;
    QTimer timer_{this};
    bool pending_ = false;
};

}  // namespace platform::ui

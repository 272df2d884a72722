// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one timer source of the user-interface thread: window timers, control timers and the core's
// TimerService all arm entries here, keyed by owner and id. It runs on the system clock with a Qt
// timer, or on a clock that its owner moves (a test's), who fires what falls due with fireDue.
// An entry is cleared (one-shot) or rescheduled (periodic) before its callback runs, so the callback
// may re-arm or kill it.

#include "platform/clock.h"
#include "platform/timer_service.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>

namespace velkaro::ui {

class UiTimers : public QObject {
    Q_OBJECT
  public:
    using Callback = std::function<void()>;
    static UiTimers& instance();

    void set(const void* owner, int id, int intervalMs, bool periodic, Callback callback);
    bool kill(const void* owner, int id);
    void killAll(const void* owner);
    // Every entry of every owner (at shutdown, before the application object goes).
    void clear();
    bool isArmed(const void* owner, int id) const;
    std::optional<Milliseconds> dueIn(const void* owner, int id) const;

    // Every timer on this clock from now on, armed entries dropped. Null: the system clock, where a
    // Qt timer fires the entries; on another clock nothing fires them but fireDue.
    void useClock(const Clock* clock);
    // When the earliest entry falls due, on the clock in use.
    std::optional<Milliseconds> nextDue() const;
    // Runs every entry due by `until`, in time order (among equal times, in arming order), also
    // those their callbacks arm on the way.
    void fireDue(Milliseconds until);

  private:
    UiTimers();
    struct Entry {
        Milliseconds due;
        Milliseconds interval;
        bool periodic;
        Callback callback;
        uint64_t serial;
    };
    using Key = std::pair<const void*, int>;
    Milliseconds now() const;
    void reschedule();
    std::map<Key, Entry> entries_;
    const Clock* clock_ = nullptr;
    QTimer wakeup_;
    uint64_t serial_ = 0;
};

// A TimerService over UiTimers: the core's timers of one owner (the main window), delivered to a
// handler on the user-interface thread.
class UiTimerService final : public TimerService {
  public:
    explicit UiTimerService(Handler handler) : handler_(std::move(handler)) {}
    ~UiTimerService() override { UiTimers::instance().killAll(this); }
    UiTimerService(const UiTimerService&) = delete;
    UiTimerService& operator=(const UiTimerService&) = delete;
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    void setTimer(int id, int intervalMs, bool periodic = false) override {
        UiTimers::instance().set(this, id, intervalMs, periodic, [this, id] {
            if (handler_) handler_(id);
        });
    }
    void killTimer(int id) override { UiTimers::instance().kill(this, id); }
    bool isArmed(int id) const override { return UiTimers::instance().isArmed(this, id); }

  private:
    Handler handler_;
};

} // namespace velkaro::ui

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the entry point sets up around the main window: where the layouts are, the ways a running
// program is asked to end (signals, the session), the second launch's message and the simulated
// mouse's control channel.

#include <QObject>
#include <QString>

#include "sim/sim_control.h"

#include <functional>
#include <memory>

class QSocketNotifier;
class QWidget;

namespace velkaro {

class InstanceChannel;
class SimulatedHid;

// The folder holding lan.xml and the layouts: $VELKARO_RES_DIR, else res/ beside the executable,
// else the installed share/velkaro/res; empty when none holds main.xml.
QString findResourceFolder();

// SIGTERM, SIGINT and SIGHUP end the program through its normal way out, on the user-interface
// thread (a handler may only write to a pipe).
class TerminationSignals : public QObject {
  public:
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals() override;

  private:
    std::function<void()> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Watches the single-instance socket on the user-interface thread.
class InstanceWatch : public QObject {
  public:
    InstanceWatch(InstanceChannel& channel, std::function<void(uint32_t)> handle);
    ~InstanceWatch() override;

  private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Reads simulation commands from the FIFO named by VELKARO_SIM_CONTROL, if set: only a FIFO of
// the user's own that others may not write, in lines of bounded length.
class SimControlChannel : public QObject {
  public:
    explicit SimControlChannel(SimulatedHid& hid);
    ~SimControlChannel() override;

  private:
    void readLines();
    SimulatedHid& hid_;
    std::string path_;
    int fd_ = -1;
    SimControlLines lines_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Ends the start-up trace when the window paints its first frame, or at once for a window that
// starts hidden; then runs afterFirstFrame (once that frame is on its way to the screen).
class FirstFrameReport : public QObject {
  public:
    FirstFrameReport(QWidget* window, std::function<void()> afterFirstFrame);
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void()> afterFirstFrame_;
};

} // namespace velkaro
